#pragma once
// Reading the OLE DB style connection strings the settings file holds:
// "Provider=...;Data Source=...;User ID=...;Password=..." with keys in any
// case and values optionally quoted.
#include <QMap>
#include <QString>

class ConnectionFields {
public:
    explicit ConnectionFields(const QString& text);

    // The value of a key (case-insensitive, inner blanks kept), empty when absent.
    QString Value(const QString& key) const;
    bool Has(const QString& key) const;

    // Where a key's value stands in the text: its first character and one
    // past its last (inside the quotes of a quoted value); start -1 when
    // the key is absent. For editing the string in place.
    struct Span {
        int start = -1;
        int end = -1;
    };
    Span ValueSpan(const QString& key) const;

    QString Provider() const { return Value(QStringLiteral("Provider")); }
    QString DataSource() const { return Value(QStringLiteral("Data Source")); }
    QString UserId() const { return Value(QStringLiteral("User ID")); }
    QString Password() const { return Value(QStringLiteral("Password")); }

private:
    QMap<QString, QString> m_values;  // keys lower-cased, blanks simplified
    QMap<QString, Span> m_spans;
};

// A value as it must stand in such a string to be read back unchanged:
// as it is when it holds no ';' or quote and no blank at either end, else
// in double quotes with each inner double quote doubled.
QString ConnectionValue(const QString& value);

// Quotes a value for an ODBC connection string ("{...}" when it holds a
// separator or brace).
QString OdbcValue(const QString& value);
