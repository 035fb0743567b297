#include "app/StartupWindow.h"

#include "res/Strings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

StartupWindow::StartupWindow()
{
    setObjectName(QStringLiteral("StartupWindow"));
    setWindowTitle(LoadResString(IDS_APP_NAME));
    m_text = new QLabel(QStringLiteral("กำลังเปิดฐานข้อมูล..."), this);
    m_text->setObjectName(QStringLiteral("StartupText"));
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    setMinimumWidth(480);
}

QString StartupWindow::Text(const SqliteCheckProgress& progress)
{
    const QString file = QDir::toNativeSeparators(progress.path);
    const QString what =
        progress.depth == SqliteCheckDepth::Quick
            ? QStringLiteral("กำลังตรวจไฟล์ฐานข้อมูล %1 อย่างย่อ (ครั้งก่อนโปรแกรมปิดไฟล์นี้เรียบร้อย)").arg(file)
            : QStringLiteral("กำลังตรวจไฟล์ฐานข้อมูล %1 ทั้งไฟล์").arg(file);
    const QString stage =
        progress.stage == 1 ? QStringLiteral("ขั้นที่ 1 จาก 2: อ่านทุกหน้าของไฟล์")
        : progress.depth == SqliteCheckDepth::Quick ? QStringLiteral("ขั้นที่ 2 จาก 2: ตรวจข้อมูลทุกแถว")
                                                      : QStringLiteral("ขั้นที่ 2 จาก 2: เทียบดัชนีกับข้อมูลทุกแถว");
    QString text = what + u'\n' + stage;
    if (progress.fraction >= 0)
        text += QStringLiteral(" %1%").arg(int(progress.fraction * 100));
    return text;
}

void StartupWindow::Show(const SqliteCheckProgress& progress)
{
    m_text->setText(Text(progress));
    m_bar->setVisible(true);
    if (progress.fraction < 0) {
        m_bar->setRange(0, 0);
    } else {
        m_bar->setRange(0, 100);
        m_bar->setValue(int(progress.fraction * 100));
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
