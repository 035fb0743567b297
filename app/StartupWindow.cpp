/*
 * Builds a fixed-width window holding a wrapping label and a progress bar that stays hidden until
 * the first progress report. Each report from the database check replaces the label with Text's
 * description and shows the bar: a percentage when the fraction is known, a busy indicator when it
 * is negative.
 */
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
    m_text->setWordWrap(true);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("StartupProgress"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    // Hidden until Show is first called, so an open that reports no check shows only the opening
    // text.
    m_bar->setVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    setFixedWidth(560);
}

QString StartupWindow::Text(const SqliteCheckProgress& progress)
{
    const QString file = QDir::toNativeSeparators(progress.path);
    const QString what =
        QStringLiteral("กำลังตรวจไฟล์ฐานข้อมูล %1\n").arg(file)
        + (progress.depth == SqliteCheckDepth::Quick
               ? QStringLiteral("ตรวจอย่างย่อ เพราะครั้งก่อนโปรแกรมปิดไฟล์นี้เรียบร้อยและไม่มีใครแก้ไขไฟล์หลังจากนั้น")
               : QStringLiteral("ตรวจทั้งไฟล์ก่อนใช้งาน"));
    // Stage 1 reads the same at both depths; stage 2 is worded by depth, so Quick and full checks
    // name different second stages.
    const QString stage =
        progress.stage == 1 ? QStringLiteral("ขั้นที่ 1 จาก 2: อ่านทุกหน้าของไฟล์")
        : progress.depth == SqliteCheckDepth::Quick ? QStringLiteral("ขั้นที่ 2 จาก 2: ตรวจข้อมูลทุกแถว")
                                                      : QStringLiteral("ขั้นที่ 2 จาก 2: เทียบดัชนีกับข้อมูลทุกแถว");
    return what + u'\n' + stage;
}

void StartupWindow::Show(const SqliteCheckProgress& progress)
{
    m_text->setText(Text(progress));
    m_bar->setVisible(true);
    // The text can change its line count between stages, so the window is resized to fit it.
    adjustSize();
    if (progress.fraction < 0) {
        // A range of 0 to 0 turns the bar into Qt's busy indicator when no fraction is known.
        m_bar->setRange(0, 0);
    } else {
        m_bar->setRange(0, 100);
        // Truncates: a fraction of 0.5 shows 50, and 0.999 shows 99, so the bar never reads 100
        // early.
        m_bar->setValue(int(progress.fraction * 100));
    }
    // Start-up holds the thread for the whole check, so each report paints the window itself;
    // input is excluded so nothing reacts to clicks mid-check.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
