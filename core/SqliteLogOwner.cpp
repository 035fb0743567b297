#include "core/SqliteLogOwner.h"

#include "core/DataAccess.h"
#include "core/FileBytes.h"
#include "core/SqliteKeptFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <sys/stat.h>

namespace {

using Fields = QHash<QString, QString>;

Fields Parse(const QString& identity)
{
    Fields fields;
    for (const QString& line : identity.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            fields.insert(line.left(eq), line.mid(eq + 1));
    }
    return fields;
}

// The record holds one identity per file, each ended by an empty line.
QStringList ReadEntries(const QString& recordPath)
{
    QFile record(recordPath);
    if (!record.open(QIODevice::ReadOnly))
        return {};
    QStringList entries;
    for (const QString& entry : QString::fromUtf8(record.readAll()).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts))
        if (!Parse(entry).value(QStringLiteral("file")).isEmpty())
            entries << entry.trimmed() + u'\n';
    return entries;
}

QMutex g_recordMutex;

quint32 Be32At(const QByteArray& bytes, int at)
{
    if (bytes.size() < at + 4)
        return 0;
    const auto* u = reinterpret_cast<const uchar*>(bytes.constData() + at);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | u[3];
}

quint32 ChangeCounter(const QByteArray& header)
{
    return Be32At(header, 24);
}

// Whether the log of generation `now` is the one of generation `was` begun
// again: the engine counts its checkpoints up by one and its first salt
// too, and draws the second anew.
bool BegunAgainFrom(const QByteArray& was, const QByteArray& now)
{
    return was.size() == 12 && now.size() == 12 && Be32At(now, 0) == Be32At(was, 0) + 1
           && Be32At(now, 4) == Be32At(was, 4) + 1;
}

QString Shown(const QStringList& paths)
{
    QStringList shown;
    for (const QString& path : paths)
        shown << QDir::toNativeSeparators(path);
    return shown.join(QStringLiteral(", "));
}

}  // namespace

QString SqliteFileIdentity(const QString& databasePath)
{
    const QString canonical = QFileInfo(databasePath).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    struct stat st {};
    if (::stat(QFile::encodeName(canonical).constData(), &st) != 0)
        return QString();
    // Never through a descriptor opened and closed here: its close would
    // drop the locks of the connections that have the file open.
    const QByteArray header = ReadKept(canonical, 0, 100);
    if (header.size() != 100)
        return QString();
    return QStringList{
        QStringLiteral("file=") + canonical,
        QStringLiteral("device=%1").arg(quint64(st.st_dev)),
        QStringLiteral("inode=%1").arg(quint64(st.st_ino)),
        QStringLiteral("size=%1").arg(qint64(st.st_size)),
        QStringLiteral("mtime=%1.%2").arg(qint64(st.st_mtim.tv_sec)).arg(qint64(st.st_mtim.tv_nsec), 9, 10, QLatin1Char('0')),
        QStringLiteral("ctime=%1.%2").arg(qint64(st.st_ctim.tv_sec)).arg(qint64(st.st_ctim.tv_nsec), 9, 10, QLatin1Char('0')),
        QStringLiteral("header=") + QString::fromLatin1(header.toHex()),
    }.join(u'\n') + u'\n';
}

QString RecordBesideSettings(const QString& appDir, const QString& name)
{
    QString folder = appDir;
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder + name;
}

QString OpenRecordPath(const QString& appDir)
{
    return RecordBesideSettings(appDir, QStringLiteral("KORVAL.OPEN"));
}

void RecordSqliteOpen(const QString& recordPath, const QString& databasePath)
{
    if (recordPath.isEmpty())
        return;
    QString identity = SqliteFileIdentity(databasePath);
    if (identity.isEmpty())
        return;
    const QString file = Parse(identity).value(QStringLiteral("file"));
    identity += QStringLiteral("log=") + QString::fromLatin1(WalGeneration(file + QStringLiteral("-wal")).toHex())
                + u'\n';
    QMutexLocker lock(&g_recordMutex);
    QStringList entries = ReadEntries(recordPath);
    if (entries.contains(identity))
        return;
    entries.removeIf([&file](const QString& entry) { return Parse(entry).value(QStringLiteral("file")) == file; });
    entries << identity;
    // A record that cannot be written whole (a full disk) leaves the old
    // one, which at worst makes the next start keep copies before it takes
    // a log in; an empty one would vouch for nothing.
    ReplaceFileWhole(recordPath, entries.join(u'\n').toUtf8());
}

QByteArray WalGenerationOf(const QByteArray& header)
{
    if (header.size() != 32 || (Be32At(header, 0) & 0xfffffffe) != 0x377f0682)
        return QByteArray();
    return header.mid(12, 12);
}

QByteArray WalGeneration(const QString& walPath)
{
    return WalGenerationOf(ReadKept(walPath, 0, 32));
}

void ForgetSqliteOpens(const QString& recordPath)
{
    if (recordPath.isEmpty())
        return;
    QMutexLocker lock(&g_recordMutex);
    QFile::remove(recordPath);
}

LogOwnerFinding JudgeLogOwner(const QString& recordPath, const QString& databasePath, const LogBesideFile& log)
{
    const QStringList entries = recordPath.isEmpty() ? QStringList() : ReadEntries(recordPath);
    if (entries.isEmpty())
        return {LogOwner::Unsure, QStringLiteral("ไม่มีบันทึกว่าโปรแกรมบนเครื่องนี้เปิดไฟล์ใดค้างไว้เมื่อหยุดทำงานครั้งก่อน")};
    const Fields now = Parse(SqliteFileIdentity(databasePath));
    const QString file = now.value(QStringLiteral("file"));
    Fields was;
    QStringList others;
    for (const QString& entry : entries) {
        const Fields fields = Parse(entry);
        if (fields.value(QStringLiteral("file")) == file)
            was = fields;
        else
            others << fields.value(QStringLiteral("file"));
    }
    if (was.isEmpty())
        return {LogOwner::Foreign,
                QStringLiteral("เมื่อโปรแกรมบนเครื่องนี้หยุดทำงานครั้งก่อน ไฟล์ที่เปิดค้างไว้คือ %1 ไม่ใช่ไฟล์นี้")
                    .arg(Shown(others))};
    // What a disk plugged in again, or numbered otherwise after a restart,
    // changes never decides: its device number, and the inode numbers a
    // disk without its own hands out anew at each mount. The header, the
    // size and the log's generation stay with the file and its log.
    const auto same = [&](const char* key) { return now.value(QLatin1String(key)) == was.value(QLatin1String(key)); };
    const QByteArray headerNow = QByteArray::fromHex(now.value(QStringLiteral("header")).toLatin1());
    const QByteArray headerWas = QByteArray::fromHex(was.value(QStringLiteral("header")).toLatin1());
    // The very log the run last recorded, and the file changed since only
    // by its checkpoints: every header it had then is one of the log's own.
    const QByteArray generation = QByteArray::fromHex(was.value(QStringLiteral("log")).toLatin1());
    const bool recordedLog = !generation.isEmpty() && generation == log.generation;
    if (recordedLog && ChangeCounter(headerNow) >= ChangeCounter(headerWas)
        && (headerNow == headerWas || log.firstPageHeaders.contains(headerNow)))
        return {LogOwner::Own, QString()};
    // Every write of the header counts one up: a lower count, or another
    // header under the same count, is an older or another copy.
    if (ChangeCounter(headerNow) < ChangeCounter(headerWas)
        || (ChangeCounter(headerNow) == ChangeCounter(headerWas) && headerNow != headerWas))
        return {LogOwner::Foreign,
                QStringLiteral("ไฟล์นี้ถูกเขียนทับด้วยสำเนาที่เก่ากว่าหรือสำเนาอื่น หลังจากโปรแกรมบนเครื่องนี้หยุดทำงานขณะเปิดไฟล์นี้ไว้")};
    // The file as the run left it, beside a log with commits the run never
    // recorded: the log of another copy put in its place, or one begun
    // again by another program since. The run records its log's generation
    // after each commit, so the one log of its own it may not have recorded
    // was begun by its last commit, new or the recorded one begun again,
    // and holds that commit alone.
    const bool begunByLastCommit =
        log.commits == 1 && (generation.isEmpty() || BegunAgainFrom(generation, log.generation));
    if (same("size") && headerNow == headerWas && log.generation != generation && log.commits > 0
        && !begunByLastCommit)
        return {LogOwner::Unsure,
                QStringLiteral("แฟ้มบันทึกการเขียนไม่ใช่แฟ้มที่โปรแกรมบนเครื่องนี้เขียนไว้ครั้งล่าสุด "
                               "อาจเป็นแฟ้มบันทึกของสำเนาอื่นของไฟล์นี้")};
    if (same("size") && same("mtime") && headerNow == headerWas)
        return {LogOwner::Own, QString()};
    // Moved on: another machine or program wrote the file after this run.
    return {LogOwner::Unsure,
            QStringLiteral("ไฟล์ถูกเขียนโดยเครื่องอื่นหรือโปรแกรมอื่น หลังจากโปรแกรมบนเครื่องนี้เปิดไฟล์ไว้ครั้งก่อน")};
}

QStringList KeepCopiesBeforePlayback(const QString& databasePath, const QStringList& logs)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString base = databasePath + QStringLiteral(".kept-") + stamp;
    for (int n = 2; QFileInfo::exists(base); ++n)
        base = databasePath + QStringLiteral(".kept-%1-%2").arg(stamp).arg(n);
    QStringList copies;
    // Readable by the owner alone, like the file: it holds the operators'
    // password hashes.
    auto copy = [&](const QString& from, const QString& to) {
        if (CopyKept(from, to) != 0)
            return false;
        copies << to;
        return true;
    };
    bool kept = copy(databasePath, base);
    for (const QString& log : logs) {
        // The index of a log is made again from the log itself. The copy of
        // a log is named so that the engine never takes it into the copy of
        // the file: opened, the copy stays the file as it lay.
        if (kept && !log.endsWith(QLatin1String("-shm")))
            kept = copy(log, base + u'.' + log.mid(databasePath.size() + 1));
    }
    if (kept)
        return copies;
    for (const QString& made : copies)
        QFile::remove(made);
    throw DbError(QStringLiteral("โปรแกรมเก็บสำเนาของไฟล์ฐานข้อมูล %1 และแฟ้มบันทึกการเขียน %2 ไว้ที่ %3 ไม่ได้ "
                                 "(ที่ว่างบนดิสก์ไม่พอ หรือไม่มีสิทธิ์สร้างแฟ้มในโฟลเดอร์นั้น) "
                                 "จึงไม่รวมแฟ้มบันทึกเข้ากับไฟล์ และไม่เปิดไฟล์นี้ โดยไม่ได้แก้ไขไฟล์ใด ๆ\n"
                                 "กรุณาเพิ่มที่ว่างบนดิสก์หรือให้สิทธิ์เขียนโฟลเดอร์นั้น แล้วเปิดโปรแกรมใหม่")
                      .arg(QDir::toNativeSeparators(databasePath), Shown(logs),
                           QDir::toNativeSeparators(QFileInfo(databasePath).absolutePath())),
                  CopiesKeptCaption());
}

QString LogOfAnotherCopyText(const QString& path, const QStringList& logs, const QString& why, bool playsSound)
{
    const QString refused = QStringLiteral(
                                "ไฟล์ฐานข้อมูล %1 มีแฟ้มบันทึกการเขียน %2 ค้างอยู่ข้างไฟล์ ซึ่งไม่ใช่ของไฟล์นี้: %3\n"
                                "ถ้ารวมแฟ้มนั้นเข้ากับไฟล์นี้ รายการที่มีอยู่ในไฟล์นี้อาจหายไป "
                                "โปรแกรมจึงไม่เปิดไฟล์นี้ และไม่ได้แก้ไขไฟล์ใด ๆ\n")
                                .arg(QDir::toNativeSeparators(path), Shown(logs), why);
    // Moved aside, a log that reads well with the file would take every
    // line it holds with it.
    if (playsSound)
        return refused
               + QStringLiteral(
                     "แต่สำเนาของไฟล์นี้ที่อ่านรวมกับแฟ้ม %1 ผ่านการตรวจ แฟ้มนั้นจึงอาจมีรายการที่ไม่มีอยู่ที่อื่น: "
                     "อย่าย้ายหรือลบแฟ้ม %1 และอย่าเปิดไฟล์นี้ด้วยโปรแกรมอื่น\n"
                     "กรุณาให้ผู้ดูแลเครื่องคัดลอกไฟล์นี้พร้อมแฟ้ม %1 เก็บไว้ด้วยกัน "
                     "แล้วนำไฟล์ที่เป็นเจ้าของแฟ้มนั้นกลับมาไว้ที่เดิม แล้วเปิดโปรแกรมใหม่")
                     .arg(Shown(logs));
    return refused
           + QStringLiteral(
                 "กรุณาย้ายแฟ้ม %1 ออกไปเก็บไว้ที่อื่น (อย่าลบทิ้ง) แล้วเปิดโปรแกรมใหม่ "
                 "หรือถ้าต้องการรายการในแฟ้มนั้น ให้นำไฟล์ที่เป็นเจ้าของแฟ้มนั้นกลับมาไว้ที่เดิมก่อน")
                 .arg(Shown(logs));
}

QString LogOfAnotherCopyCaption()
{
    return QStringLiteral("แฟ้มบันทึกการเขียนไม่ใช่ของไฟล์นี้");
}

QString CopiesKeptText(const QString& path, const QStringList& logs, const QString& why, const QStringList& copies)
{
    return QStringLiteral(
               "ไฟล์ฐานข้อมูล %1 มีแฟ้มบันทึกการเขียน %2 ค้างอยู่ข้างไฟล์ %3\n"
               "ก่อนรวมแฟ้มนั้นเข้ากับไฟล์ โปรแกรมได้เก็บสำเนาของไฟล์และแฟ้มบันทึกตามที่เป็นอยู่ไว้ที่ %4\n"
               "ถ้าพบว่ารายการใดหายไป กรุณาให้ผู้ดูแลเครื่องนำรายการกลับมาจากสำเนานั้น "
               "ถ้าไม่มีรายการใดหายไป จะลบสำเนานั้นก็ได้")
        .arg(QDir::toNativeSeparators(path), Shown(logs), why, Shown(copies));
}

QString CopiesKeptCaption()
{
    return QStringLiteral("เก็บสำเนาไว้ก่อนรวมแฟ้มบันทึกการเขียน");
}
