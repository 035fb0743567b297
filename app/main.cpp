// korval2: the bookmaker's back-office program.
#include "core/ui/Startup.h"

int main(int argc, char** argv)
{
    return RunKorval2(argc, argv);
}
