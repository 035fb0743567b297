/*
 * Converts between connection strings and the kind and source that the connection dialog edits.
 * ParseConnectionChoice reads the kind from the string and keeps the data source, cut to its host
 * for the Firebird kind. BuildConnectionString goes the other way, filling the kind's template
 * with the source unquoted and the password through ConnectionValue. IsSafeDataSource rejects
 * sources that could end the data-source field, since they go in unquoted.
 */
#include "core/ConnectionTemplates.h"

#include "core/ConnectionString.h"
#include "core/Dialect.h"

ConnectionChoice ParseConnectionChoice(const QString& connection)
{
    ConnectionChoice choice;
    choice.kind = DbKindFromConnection(connection);
    // The source keeps its letters: a file path differs by case here, and a
    // lower-cased path stored back would name another file.
    choice.source = ConnectionFields(connection).DataSource();
    if (choice.kind == DbFirebird) {
        // E.g. "server1:korval" becomes "SERVER1"; a source with no colon, or one starting with
        // ':', stays whole.
        const int colon = choice.source.indexOf(QLatin1Char(':'));
        if (colon > 0)
            choice.source = choice.source.left(colon).toUpper();
    }
    return choice;
}

QString BuildConnectionString(int kind, const QString& source, const QString& passwordText)
{
    // Quoted once for every template; the file-database template leaves it out.
    const QString password = ConnectionValue(passwordText);
    switch (kind) {
    case DbSqlServer:
        return QStringLiteral(
                   "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=korval;password=%1;"
                   "Initial Catalog=korval;Data Source=%2;")
            .arg(password, source);
    case DbOracle:
        return QStringLiteral(
                   "Provider=MSDAORA.1;Persist Security Info=False;User ID=korval;Password=%1;"
                   "Data Source=%2;")
            .arg(password, source);
    case DbFirebird:
        return QStringLiteral("Provider=SIBPROvider.2;Password=%1;User ID=korval;Data Source=%2:korval;")
            .arg(password, source);
    default:
        return QStringLiteral(
                   "Provider=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;User ID=admin;"
                   "Password=;Data Source=%1;")
            .arg(source);
    }
}

bool IsSafeDataSource(const QString& source)
{
    // A single ';', CR, LF, or Unicode line or paragraph separator anywhere rejects the whole
    // source.
    for (const QChar c : source) {
        if (c == QLatin1Char(';') || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

QString ConnectionSourceLabel(int kind)
{
    return kind == DbAccess ? QStringLiteral("ไฟล์ฐานข้อมูล") : QStringLiteral("เครื่องแม่");
}
