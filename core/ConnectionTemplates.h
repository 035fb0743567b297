#pragma once
// The connection strings the connection dialog writes, one template per
// database kind, and the reverse: the kind and data source it shows for a
// connection string in use.
#include <QString>

struct ConnectionChoice {
    int kind = 0;    // DatabaseKind
    QString source;  // file path or host with its letters kept (a Firebird host upper-cased)
};

// Kind by provider name (matched without regard to case) and the "data
// source" value; for Firebird only the host before "host:alias".
ConnectionChoice ParseConnectionChoice(const QString& connection);

// The kind's template with the source put in as typed and the password
// quoted where the string's syntax needs it; an unknown kind gets the
// file-database template.
QString BuildConnectionString(int kind, const QString& source, const QString& password);

// A data source is kept as typed unless it could end its key and start
// another: a ';' or a line break never belongs in a host name or file path.
bool IsSafeDataSource(const QString& source);

// Caption of the data-source field: database file, or master machine.
QString ConnectionSourceLabel(int kind);
