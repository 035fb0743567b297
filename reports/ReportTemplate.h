#pragma once
// A report template (".wrp"): margins, the three bands, the columns of a
// table report or the fields of a form report, and the fixed text lines
// with their fonts. Lengths are in 0.1 mm. Nothing writes templates.
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

struct ReportColumn {
    QString fieldOrdinal;                          // read as a decimal number when used
    QString title;                                 // table mode
    int width = 0;                                 // percent of the body width (table mode)
    int format = 0;                                // text-drawing flags (see ReportFormatToAlignment)
    int left = 0, top = 0, right = 0, bottom = 0;  // form mode
    QFont font;
};

struct ReportTextLine {
    QString value;  // the whole list after "text=", split again when drawn
    QFont font;
};

struct ReportTemplate {
    int left = 0, right = 0, top = 0, bottom = 0;
    int headerHeight = 0, detailHeight = 0, footerHeight = 0;
    bool formMode = false;
    // A "sql=" line is read but never run: a template file must not be a
    // way to run a statement of its own.
    QString statement;
    bool hasTitleFont = false;
    QFont titleFont;
    QList<ReportColumn> columns;
    QList<ReportTextLine> headerTexts, footerTexts, recordTexts;
    // Why the text cannot be used as a template (a number beyond 32 bits, a
    // font taller than a page, a line or file past its bound); empty when
    // it can. The engine refuses such a template with this message.
    QString problem;

    static constexpr int kMaxEntries = 20;
    static constexpr int kMaxText = 254;
    // Bounds far above any real template (a few kilobytes, lines of a few
    // hundred characters, characters of a few millimetres).
    static constexpr qint64 kMaxFileBytes = 1 << 20;
    static constexpr int kMaxLineLength = 8192;
    static constexpr int kMaxFontSize = 1000;
};

namespace ReportFormat {
// A decimal number as the template writes it: leading blanks skipped, an
// optional sign, digits up to the first other character; 0 otherwise.
// False when the digits do not fit 32 bits (value then the nearest limit).
bool ReadNumber(const QString& text, int* value);
// The same for a text already checked.
int ReadNumber(const QString& text);
// A list split at every comma, padded with empty fields to at least n.
QStringList SplitList(const QString& value, int n);
// The font of a template: character height = size (0.1 mm), weight 700
// when bold reads exactly 1, italic likewise.
QFont MakeFont(const QString& face, const QString& size, const QString& bold, const QString& italic);
// The text-drawing flags of a template as Qt alignment and text flags:
// 0 left, 1 centred, 2 right, 4 vertically centred, 8 bottom, 16 word
// break, 256 no clipping.
int ToQtFlags(int format);
}  // namespace ReportFormat

// Reads a template from its text (already decoded).
ReportTemplate ParseReportTemplate(const QString& text);

// The file of a template path relative to the program folder ("Report\rep5.wrp"),
// looked up without regard to case when the exact name is missing; empty
// when there is no such file.
QString FindReportFile(const QString& appDir, const QString& relativePath);

// Reads a template file (code page 874, UTF-8 accepted). False with a Thai
// message when the file cannot be read.
bool LoadReportTemplate(const QString& path, ReportTemplate* tpl, QString* error);
