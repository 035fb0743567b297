#pragma once
// A Windows-style private-profile file: sections and keys compared without
// regard to case, values as text. Read as code page 874 (UTF-8 accepted),
// written in code page 874. The file holds the database password and the
// connection string, so the program leaves it readable by its owner only.
#include <QList>
#include <QString>

struct IniValue {
    QString section;
    QString key;
    QString value;
};

class IniFile {
public:
    explicit IniFile(const QString& path);

    // The value (at most 255 characters), or the default when the key is missing.
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Leading digits as the platform's integer reader takes them; the
    // default when the key is missing.
    int ReadInt(const QString& section, const QString& key, int def) const;
    // All return false when the file cannot be written (a missing or
    // unwritable folder, a full disk, a file whose write permissions are all
    // off): then the file is as it was. Several values go in one write, all
    // or none.
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInt(const QString& section, const QString& key, int value);
    bool Write(const QList<IniValue>& values);

    const QString& Path() const { return m_path; }

    // A real settings file holds a few kilobytes; one past this bound is
    // not read (its keys read as missing) nor rewritten.
    static constexpr qint64 kMaxFileBytes = 1 << 20;
    // False with a Thai message when the file is past the bound.
    bool Check(QString* error) const;

private:
    QString m_path;
};

// Code page 874 <-> Unicode, for every file the program keeps in Thai
// 8-bit text (settings, report templates, report temporary files).
QString DecodeThai(const QByteArray& bytes);  // accepts UTF-8 too
QByteArray EncodeThai(const QString& text);
