// korval2: the bookmaker's back-office program.
#include "app/Startup.h"

int main(int argc, char** argv)
{
    return RunKorval2(argc, argv);
}
