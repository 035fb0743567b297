/*
 * Puts Thai on Qt's standard buttons and on the accept buttons and caption of its file and print
 * dialogs. A translator installed on the application answers Qt's text lookups from two fixed
 * tables, and ThaiButtonText reads the first table directly for code that labels a button itself.
 */
#include "core/ui/ButtonTexts.h"

#include <QCoreApplication>
#include <QTranslator>
#include <cstring>

namespace {

struct StandardText {
    QDialogButtonBox::StandardButton button;
    const char* qtText;  // as Qt names it for every dialog
    const char* thai;
};

constexpr StandardText kStandard[] = {
    {QDialogButtonBox::Ok, "OK", "ตกลง"},     {QDialogButtonBox::Cancel, "Cancel", "ยกเลิก"},
    {QDialogButtonBox::Yes, "&Yes", "ใช่"},    {QDialogButtonBox::No, "&No", "ไม่ใช่"},
    {QDialogButtonBox::Save, "Save", "บันทึก"}, {QDialogButtonBox::Open, "Open", "เปิด"},
    {QDialogButtonBox::Close, "Close", "ปิด"},
};

// The accept buttons Qt's file and print dialogs name themselves, and the
// print dialog's caption.
struct DialogText {
    const char* context;
    const char* qtText;
    const char* thai;
};

constexpr DialogText kDialogs[] = {
    {"QFileDialog", "&Open", "เปิด"},
    {"QFileDialog", "&Save", "บันทึก"},
    {"QPrintDialog", "&Print", "พิมพ์"},
    {"QPrintDialog", "Print", "พิมพ์"},  // its caption
};

class ThaiButtons : public QTranslator {
public:
    using QTranslator::QTranslator;
    // It loads no translation file, so it reports itself non-empty by hand.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (!context || !sourceText)
            return {};
        // Standard button texts are looked up under the QPlatformTheme context; a text with no row
        // returns empty, and Qt then keeps its own text.
        if (std::strcmp(context, "QPlatformTheme") == 0) {
            for (const StandardText& s : kStandard)
                if (std::strcmp(sourceText, s.qtText) == 0)
                    return QString::fromUtf8(s.thai);
            return {};
        }
        // Every other lookup must match both the context and the text, which is why the print
        // dialog's "&Print" button and its "Print" caption need separate rows.
        for (const DialogText& d : kDialogs)
            if (std::strcmp(context, d.context) == 0 && std::strcmp(sourceText, d.qtText) == 0)
                return QString::fromUtf8(d.thai);
        return {};
    }
};

}  // namespace

QString ThaiButtonText(QDialogButtonBox::StandardButton button)
{
    for (const StandardText& s : kStandard)
        if (s.button == button)
            return QString::fromUtf8(s.thai);
    return {};
}

QString ThaiDeleteText()
{
    return QStringLiteral("ลบ");
}

QTranslator* InstallThaiButtonTexts()
{
    // The application instance is the parent and deletes it; Qt searches installed translators
    // from the most recently installed back, so this one is asked before any installed earlier.
    auto* translator = new ThaiButtons(QCoreApplication::instance());
    QCoreApplication::installTranslator(translator);
    return translator;
}
