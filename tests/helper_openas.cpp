// Opens a file database through the data layer as another account would:
// started by root it first becomes the account `nobody`; started by anyone
// else it stays who it is. Prints "opened", or "refused", the error's
// caption and its text, each on its own line (UTF-8).
//
//   helper_openas <file>
#include "core/DataAccess.h"

#include <QCoreApplication>
#include <cstdio>
#include <grp.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: helper_openas file\n");
        return 2;
    }
    if (geteuid() == 0) {
        const uid_t nobody = 65534;
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) {
            std::perror("helper_openas: cannot become nobody");
            return 3;
        }
    }
    QCoreApplication app(argc, argv);
    try {
        Connection connection;
        connection.Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1")
                            .arg(QString::fromLocal8Bit(argv[1])));
        connection.Close();
        std::printf("opened\n");
    } catch (const DbError& e) {
        std::printf("refused\n%s\n%s\n", e.ErrorMessage().toUtf8().constData(), e.Description().toUtf8().constData());
    }
    return 0;
}
