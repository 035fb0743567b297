#include "reports/ui/XmlReport.h"

#include "core/App.h"
#include "core/DataAccess.h"
#include "core/MessageBox.h"
#include "reports/ReportTemplate.h"
#include "reports/XmlReportFile.h"
#include "reports/ui/Preview.h"
#include "res/Strings.h"

namespace {

std::unique_ptr<ReportDocument> Run(const XmlReportLayout& layout, const QString& connectionString, const QString& sql)
{
    auto doc = std::make_unique<ReportDocument>();
    QString error;
    if (!RunXmlReport(layout, connectionString, theApp.DatabaseUser(), theApp.DatabasePassword(), sql, doc.get(),
                      &error))
        throw std::runtime_error(error.toStdString());
    return doc;
}

}  // namespace

CFrmchld* OpenXmlReport(FrameServices* frame, int titleId, const QString& reportName, const QString& sql,
                        const QString& subReportSql)
{
    const QString title = ResPrompt(titleId);
    std::unique_ptr<ReportDocument> main;
    std::unique_ptr<ReportDocument> sub;
    QString error;
    try {
        const QString path = FindReportFile(theApp.m_strAppDir, QStringLiteral("report\\korv37.xml"));
        XmlReportLayout layout;
        if (!LoadXmlReport(path.isEmpty() ? theApp.m_strAppDir + QStringLiteral("report/korv37.xml") : path, reportName,
                           &layout, &error))
            throw std::runtime_error(error.toStdString());
        if (!subReportSql.isEmpty() && !layout.subreport)
            throw std::runtime_error(QStringLiteral("รายงาน %1 ไม่มีรายงานย่อย Subreport").arg(reportName).toStdString());
        auto doc = Run(layout, theApp.m_strConnection, sql);
        if (!subReportSql.isEmpty()) {
            const QString subConnection =
                g_pConnection->IsOpen() ? g_pConnection->ConnectionString() : theApp.m_strConnection;
            sub = Run(*layout.subreport, subConnection, subReportSql);
        }
        main = std::move(doc);
    } catch (const DbError& e) {
        main.reset();
        sub.reset();
        ShowDatabaseError(e, MB_OK);
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
    }
    if (!error.isEmpty()) {
        AppMessageBox(error, QString(), MB_OK);
        main.reset();
        sub.reset();
    }
    // The window is shown in every case, without a report after a failure.
    CFrmchld* window = ShowReportWindow(frame, title, main ? std::move(main) : std::make_unique<ReportDocument>());
    if (sub)
        window->View()->AddSection(std::move(sub));
    return window;
}
