#include "core/ui/MessageBoxQt.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTextDocument>
#include <algorithm>

QtMessageBoxLayout MessageBoxLayoutFor(unsigned type)
{
    MessageRequest request;
    request.type = type;

    QtMessageBoxLayout layout;
    switch (request.Buttons()) {
    case MB_OKCANCEL:
        layout.buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case MB_YESNOCANCEL:
        layout.buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    case MB_YESNO:
        layout.buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    default:
        layout.buttons = QMessageBox::Ok;
        break;
    }
    switch (request.Icon()) {
    case MB_ICONERROR:
        layout.icon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        layout.icon = QMessageBox::Question;
        break;
    case MB_ICONEXCLAMATION:
        layout.icon = QMessageBox::Warning;
        break;
    case MB_ICONINFORMATION:
        layout.icon = QMessageBox::Information;
        break;
    default:
        layout.icon = QMessageBox::NoIcon;
        break;
    }
    switch (request.DefaultButton()) {
    case IDCANCEL:
        layout.defaultButton = QMessageBox::Cancel;
        break;
    case IDYES:
        layout.defaultButton = QMessageBox::Yes;
        break;
    case IDNO:
        layout.defaultButton = QMessageBox::No;
        break;
    default:
        layout.defaultButton = QMessageBox::Ok;
        break;
    }
    return layout;
}

int MessageBoxResultOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Cancel:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

namespace {

// How far the text's ink reaches above its first line and below its last,
// laid out as a message box's label lays out plain text, in the pixels of
// the device it is shown on.
QMargins InkBeyondLines(const QString& text, const QFont& font, QPaintDevice& device)
{
    QTextDocument document;
    document.documentLayout()->setPaintDevice(&device);
    document.setDocumentMargin(0);
    document.setDefaultFont(font);
    document.setPlainText(text);
    const QSize lines = document.size().toSize();
    // Room around the lines for ink that passes them.
    const int spare = QFontMetrics(font, &device).height();
    QImage image(lines.width() + 2 * spare, lines.height() + 2 * spare, QImage::Format_Grayscale8);
    image.setDotsPerMeterX(qRound(device.logicalDpiX() / 0.0254));
    image.setDotsPerMeterY(qRound(device.logicalDpiY() / 0.0254));
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.translate(spare, spare);
        document.drawContents(&painter);
    }
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        if (std::any_of(row, row + image.width(), [](uchar grey) { return grey < 255; })) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    if (top < 0)
        return {};
    return QMargins(0, std::max(0, spare - top), 0, std::max(0, bottom + 1 - (spare + lines.height())));
}

int ShowQtMessageBox(const MessageRequest& request)
{
    const std::unique_ptr<QMessageBox> box = BuildQtMessageBox(request, QApplication::activeWindow());
    box->exec();
    if (QAbstractButton* clicked = box->clickedButton())
        return MessageBoxResultOf(box->standardButton(clicked));
    // Closed without any button: the answer that changes nothing.
    switch (request.Buttons()) {
    case MB_YESNO:
        return IDNO;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

}  // namespace

std::unique_ptr<QMessageBox> BuildQtMessageBox(const MessageRequest& request, QWidget* parent)
{
    const QtMessageBoxLayout layout = MessageBoxLayoutFor(request.type);
    auto box = std::make_unique<QMessageBox>(layout.icon, request.caption, QString(), layout.buttons, parent);
    // Names and database texts inside a message are shown as they are.
    box->setTextFormat(Qt::PlainText);
    box->setText(request.text);
    box->setDefaultButton(layout.defaultButton);
    // The buttons speak the language of the rest of the program.
    const struct {
        QMessageBox::StandardButton button;
        const char* text;
    } captions[] = {
        {QMessageBox::Ok, "ตกลง"},
        {QMessageBox::Cancel, "ยกเลิก"},
        {QMessageBox::Yes, "ใช่"},
        {QMessageBox::No, "ไม่ใช่"},
    };
    for (const auto& c : captions)
        if (QAbstractButton* b = box->button(c.button))
            b->setText(QString::fromUtf8(c.text));
    box->ensurePolished();
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        label->ensurePolished();
        label->setContentsMargins(InkBeyondLines(label->text(), label->font(), *label));
    }
    return box;
}

void InstallQtMessageHandler()
{
    SetMessageHandler(ShowQtMessageBox);
}
