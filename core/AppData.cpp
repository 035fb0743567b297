// The application object's data-access helpers on the global connection.
#include "core/App.h"
#include "core/ConnectionString.h"
#include "core/FirstValue.h"
#include "core/MessageBox.h"
#include "core/SqliteFileCheck.h"
#include "core/SumTranRebuild.h"

#include <QDir>
#include <optional>

// Builds a notice that carries a database error; its text and caption stay at their defaults, and
// type holds the message-box flags.
OperatorNotice OperatorNotice::Error(const DbError& error, unsigned type)
{
    OperatorNotice notice;
    notice.error = error;
    notice.type = type;
    return notice;
}

// The plain-message form of a notice; its error member stays default-constructed.
OperatorNotice OperatorNotice::Message(const QString& text, const QString& caption, unsigned type)
{
    OperatorNotice notice;
    notice.text = text;
    notice.caption = caption;
    notice.type = type;
    return notice;
}

// Shown wherever the configured database could not be reached and the local one is tried in its
// place: in OpenConnection and in StartupDatabase's probe.
OperatorNotice FallbackWarning()
{
    return OperatorNotice::Message(QStringLiteral("ไม่สามารถติดต่อเครื่องแม่ได้\nโปรแกรมจะใช้ฐานข้อมูลภายในเครื่อง"),
                                   QString(), MB_ICONEXCLAMATION);
}

// Only a disk-reason failure on a file-database (DbAccess) connection is reworded; every other
// error comes back unchanged. The added line names the local database by its data source only and
// the configured file in native separators. The reworded error keeps the original error message
// and reason.
DbError FallingBackFrom(const DbError& why, const QString& configured, const QString& local)
{
    if (why.Why() != DbError::Reason::Disk || DbKindFromConnection(configured.toLower()) != DbAccess)
        return why;
    // The local database by its name alone: its string holds a password.
    const QString localName = local.isEmpty() ? QString() : ConnectionFields(local).DataSource();
    const QString where = QStringLiteral("\nรายการที่ป้อนต่อจากนี้จนปิดโปรแกรมจะเก็บในฐานข้อมูลภายในเครื่อง%1 "
                                         "ไม่ใช่ในไฟล์ %2")
                              .arg(localName.isEmpty() ? QString() : u' ' + localName,
                                   QDir::toNativeSeparators(ConnectionFields(configured).DataSource()));
    // Before the engine's own text, which follows a blank line.
    QString text = why.Description();
    // For "A\n\nB" the index is 1, so the added line lands between A and the blank line and the
    // engine's text stays last; -1 means no blank line, so the line is appended.
    const qsizetype engine = text.indexOf(QStringLiteral("\n\n"));
    text.insert(engine < 0 ? text.size() : engine, where);
    return DbError(text, why.ErrorMessage(), why.Why());
}

OperatorNotice CannotConnect()
{
    return OperatorNotice::Message(QStringLiteral("ไม่สามารถติดต่อฐานข้อมูลได้"), QStringLiteral("ผิดพลาด"),
                                   MB_ICONINFORMATION);
}

// Each pending SQLite file note becomes an OK notice with an exclamation icon, with the note's
// text and caption kept.
OperatorNotices FileCheckNotices()
{
    OperatorNotices notices;
    for (const SqliteFileNote& note : TakeSqliteFileNotes())
        notices << OperatorNotice::Message(note.text, note.caption, MB_OK | MB_ICONEXCLAMATION);
    return notices;
}

// Opens the global connection with the configured string, user and password; on success only the
// file-check notices come back. On a DbError it switches m_strConnection to the local connection
// and opens that with empty credentials. It then adapts m_nDbKind and the draw-date literal to
// that database, and the notices tell the operator each step. Any exception other than DbError
// escapes to the caller.
OperatorNotices CKorval2App::OpenConnection()
{
    OperatorNotices notices;
    std::optional<DbError> failure;
    try {
        g_pConnection->Open(m_strConnection, DatabaseUser(), DatabasePassword());
        return FileCheckNotices();
    } catch (const DbError& e) {
        failure = e;
    }
    QString local;
    // The local string is read here only for the error's wording. If building it throws, the
    // switch below asks for it again, and that second failure is the one reported.
    try {
        local = LocalFirebirdConnection();
    } catch (const DbError&) {
    }
    notices << OperatorNotice::Error(FallingBackFrom(*failure, m_strConnection, local), MB_OK);
    notices << FallbackWarning();
    try {
        m_strConnection = local.isEmpty() ? LocalFirebirdConnection() : local;
        g_pConnection->Open(m_strConnection, QString(), QString());
    } catch (const DbError&) {
        notices << CannotConnect();
        return notices;
    }
    // The local database is Firebird unless the setting names another kind;
    // start-up's fall-back follows the same rule.
    m_nDbKind = DbKindFromConnection(m_strConnection);
    // The draw-date literal must speak the local database's dialect from
    // now on, or every statement of the run compares dates in the wrong form.
    QDate drawDate = m_dtTrandt.isValid() ? m_dtTrandt.date() : DateFromLiteral(m_strTrandt);
    // Skipped when neither m_dtTrandt nor the old literal yields a valid date; m_strTrandt then
    // stays as it was.
    if (drawDate.isValid())
        m_strTrandt = FormatDateLiteral(drawDate, m_nDbKind);
    return notices;
}

// Any exception from closing is swallowed, so callers can close unconditionally, even after a
// failed open.
void CKorval2App::CloseConnection()
{
    try {
        g_pConnection->Close();
    } catch (...) {
    }
}

int CKorval2App::ExecuteSQL(const QString& sql)
{
    return ExecuteSQL(sql, QVariantList());
}

int CKorval2App::ExecuteSQL(const QString& sql, const QVariantList& params)
{
    return g_pConnection->Execute(sql, params);
}

namespace {
// The first column of the first row through a getter; empty when no row.
template <typename T, typename Read>
T FirstValue(const QString& sql, T none, Read read)
{
    return ReadFirstValue(*g_pConnection, sql, none, read);
}
}  // namespace

// Reads column 0 through the long getter. A missing row gives 0, so an empty result and a real
// zero look alike.
int CKorval2App::QueryScalarLong(const QString& sql)
{
    return FirstValue<int>(sql, 0, [](Recordset& rs) { return GetFieldLong(rs, 0); });
}

double CKorval2App::QueryScalarDouble(const QString& sql)
{
    // Goes through the float getter before widening to double, so the value carries float
    // precision; QueryScalarAmount reads the double getter instead.
    return FirstValue<double>(sql, 0.0, [](Recordset& rs) { return double(GetFieldFloat(rs, 0)); });
}

double CKorval2App::QueryScalarAmount(const QString& sql)
{
    return FirstValue<double>(sql, 0.0, [](Recordset& rs) { return GetFieldDouble(rs, 0); });
}

QString CKorval2App::QueryScalarString(const QString& sql)
{
    return FirstValue<QString>(sql, QString(), [](Recordset& rs) { return GetFieldString(rs, 0); });
}

QDateTime CKorval2App::QueryScalarDate(const QString& sql)
{
    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    return FirstValue<QDateTime>(sql, zero, [](Recordset& rs) { return FieldDateTime(rs.Field(0)); });
}

// Highest sqorder among the current draw date's cut transactions. m_strTrandt is already a literal
// in the connection's dialect, so it is pasted in without added quotes.
int CKorval2App::GetMaxCutOrder()
{
    return QueryScalarLong(
        QStringLiteral("select distinct max(sqorder) from cuttrans where trandt=%1").arg(m_strTrandt));
}

// Calls running(true) before the recount and running(false) after it, both on success and on any
// exception, which is then rethrown unchanged. An empty function object is allowed and simply
// skipped.
void CKorval2App::RebuildDrawTotals(const std::function<void(bool running)>& running)
{
    if (running)
        running(true);
    try {
        RecountDrawTotals(*g_pConnection, m_nDbKind, m_strTrandt);
    } catch (...) {
        if (running)
            running(false);
        throw;
    }
    if (running)
        running(false);
}
