#pragma once
// The password of the local Firebird server's user korval. The setup
// (scripts/firebird.sh) gives every machine a random one of its own and
// keeps it in a file that only root and the program's user can read; no
// password is built into the program.
#include <QString>

// $KORVAL_DB_PASSWORD_FILE, else /etc/korvala/korval.password.
QString DatabasePasswordFile();

// The first line of that file; empty when there is no such file. Throws
// DbError with a Thai text naming the file when it is there but cannot be
// read (the setup was run as another user).
QString ReadDatabasePasswordFile();

// What the setup gave this machine's server: $KORVAL_DB_PASSWORD, else the
// file's. The database tool and the tests connect with it.
QString LocalServerPassword();
