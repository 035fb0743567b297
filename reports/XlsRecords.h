#pragma once
// What freexl does not tell of an .xls file: the stored result of each
// formula, the number format of each number cell, and the sheet size each
// sheet claims. Read straight from the workbook stream's records (BIFF8 in
// a compound file), every size and position checked against the file.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

struct XlsFormulaResult {
    enum Kind { Number, Text, Unknown } kind = Unknown;
    int row = 0, col = 0;
    double number = 0;
    QString text;
};

struct XlsNumberCell {
    int row = 0, col = 0;
    int xf = 0;  // the cell's format record
};

struct XlsSheetRecords {
    QString name;
    quint32 rows = 0;  // the size the sheet claims
    quint32 cols = 0;
    std::vector<XlsFormulaResult> formulas;
    std::vector<XlsNumberCell> numbers;  // number and formula cells
};

struct XlsRecords {
    QHash<int, QString> formats;  // number format id -> code, as the file defines them
    std::vector<int> xfFormat;    // format record -> number format id
    std::vector<XlsSheetRecords> sheets;
    // The number format code of a cell's format record ("General" when unknown).
    QString FormatCode(int xf) const;
};

// False when the data is no compound file with a workbook stream of BIFF8
// records this reader can follow.
bool ReadXlsRecords(const QByteArray& file, XlsRecords& out);
