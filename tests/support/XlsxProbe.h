#pragma once
// Looks inside a written .xlsx file the way a spreadsheet program would:
// unzips it, parses every XML part, and gives each cell of the first sheet
// with its value, formula, cached value, font and number format.
#include <QHash>
#include <QString>
#include <QStringList>

struct XlsxCell {
    QString type;      // "s" shared text, "n" number, "f" formula
    QString text;      // the text of a text cell
    double value = 0;  // the number, or the formula's cached value
    QString formula;
    QString numFormat;  // the format code ("General" when none)
    QString fontName;
    double fontSize = 0;
    QString alignH, alignV;
};

class XlsxProbe {
public:
    // Reads the file; Error() tells what was wrong when it returns false.
    bool Open(const QString& path);
    QString Error() const { return m_error; }
    QStringList SheetNames() const { return m_sheetNames; }
    // Cells of the first sheet by name ("B3").
    const QHash<QString, XlsxCell>& Cells() const { return m_cells; }
    XlsxCell Cell(const QString& ref) const { return m_cells.value(ref); }
    QStringList Merges() const { return m_merges; }  // "B5:B6"
    // Column widths by first:last ("3:3" is column D).
    QHash<QString, double> Columns() const { return m_columns; }
    int XmlParts() const { return m_xmlParts; }

private:
    QString m_error;
    QStringList m_sheetNames;
    QHash<QString, XlsxCell> m_cells;
    QStringList m_merges;
    QHash<QString, double> m_columns;
    int m_xmlParts = 0;
};
