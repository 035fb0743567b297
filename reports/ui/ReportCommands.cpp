#include "reports/ui/ReportCommands.h"

#include "core/App.h"
#include "core/ui/AppNotices.h"
#include "core/ui/FrameServices.h"
#include "reports/ReportDataWindows.h"
#include "reports/ReportDefinitions.h"
#include "reports/ui/Preview.h"
#include "reports/ui/XmlReport.h"
#include "res/Strings.h"
#include "settlement/ui/Selcus.h"

#include <optional>

namespace {
ReportCustomerChooser& Chooser()
{
    static ReportCustomerChooser chooser;
    return chooser;
}
}  // namespace

ReportCustomerChooser SetReportCustomerChooser(ReportCustomerChooser chooser)
{
    ReportCustomerChooser previous = std::move(Chooser());
    Chooser() = std::move(chooser);
    return previous;
}

int SelectCustomer(QWidget* parent, bool allowAll)
{
    if (Chooser())
        return Chooser()(parent, allowAll);
    CSelcus chooser(parent, allowAll ? 0 : 1);
    return chooser.exec();
}

void RunReportCommand(FrameServices& frame, int command)
{
    const ReportDefinition* def = FindReportDefinition(command);
    if (!def)
        return;
    std::optional<ScopedConnection> open;
    if (def->opensConnection)
        open.emplace();
    int cusno = 0;
    if (def->chooser != ReportDefinition::NoChooser) {
        cusno = SelectCustomer(frame.FrameWindow(), def->chooser == ReportDefinition::WithAll);
        if (cusno == -1)
            return;
    }
    const QString sql = DefinitionStatement(*def, cusno, theApp.m_strTrandt, theApp.m_nRateSet, theApp.m_nDbKind);
    switch (def->engine) {
    case ReportDefinition::Statement: {
        QString header;
        if (def->headerIsCustomer)
            header = theApp.QueryScalarString(QStringLiteral("select cusname from customer where cusno=%1").arg(cusno));
        OpenReportChild(&frame, ResPrompt(def->titleId), def->source, sql, header, def->groupColumn);
        break;
    }
    case ReportDefinition::DataWindow:
        OpenReport(&frame, ResPrompt(def->titleId), def->source, QString(),
                   MakeDataWindow(def->dataWindow, {*g_pConnection, theApp.m_strTrandt, theApp.m_nRateSet}), QString());
        break;
    case ReportDefinition::Xml:
        OpenXmlReport(&frame, def->titleId, def->source, sql, QString());
        break;
    }
}
