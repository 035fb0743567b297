#pragma once
// The spreadsheet book the exports write and the bet import reads. A book
// is created by a command, used and released (destroyed) before the command
// returns. Written books are saved as .xlsx through libxlsxwriter, with each
// formula's value worked out and stored beside it, so a viewer that does not
// recalculate shows the right figures. Loading reads .xls (freexl) and .xlsx.
#include <QHash>
#include <QString>
#include <QVariant>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class SpreadsheetFont {
public:
    void SetSize(double points) { m_size = points; }
    void SetName(const QString& name) { m_name = name; }
    double Size() const { return m_size; }
    const QString& Name() const { return m_name; }

private:
    double m_size = 11;
    QString m_name = QStringLiteral("Calibri");
};

class SpreadsheetFormat {
public:
    // Horizontal alignment values of the callers.
    enum { AlignCentre = 2, AlignRight = 3 };
    // Vertical alignment value of the callers.
    enum { AlignVCentre = 1 };

    void SetFont(SpreadsheetFont* font) { m_font = font; }
    void SetNumFormat(int id) { m_numFormat = id; }
    void SetAlignH(int align) { m_alignH = align; }
    void SetAlignV(int align) { m_alignV = align; }

private:
    friend class SpreadsheetBook;
    SpreadsheetFont* m_font = nullptr;
    int m_numFormat = 0;  // 0: general
    int m_alignH = 0;
    int m_alignV = 0;
};

// What a cell read from a file holds.
enum class SpreadsheetCell {
    Empty,
    Text,
    Number,
    UnknownResult,  // a formula whose result the file does not hold
    NotANumber,     // a number cell whose stored text is no number
};

class SpreadsheetSheet {
public:
    // Rows and columns count from 0.
    void WriteStr(int row, int col, const QString& text, SpreadsheetFormat* format = nullptr);
    void WriteNum(int row, int col, double value, SpreadsheetFormat* format = nullptr);
    // A formula in A1 references without the leading equals sign.
    void WriteFormula(int row, int col, const QString& formula, SpreadsheetFormat* format = nullptr);
    void SetCol(int first, int last, double width, SpreadsheetFormat* format = nullptr);
    void SetMerge(int firstRow, int lastRow, int firstCol, int lastCol);
    // One past the last used row.
    int LastRow() const { return m_lastRow; }
    // The text of a text cell; nothing when the cell holds no text.
    std::optional<QString> ReadStr(int row, int col) const;
    // The number of a number or formula cell; 0 for any other cell.
    double ReadNum(int row, int col) const;
    SpreadsheetCell CellKind(int row, int col) const;
    // The digits the number format of a number cell shows at the least
    // ("000" shows 12 as 012: 3); 0 when the format pads nothing.
    int MinDigits(int row, int col) const;
    // The rows that hold a cell, in order.
    std::vector<int> UsedRows() const;
    // A cell or row position in the file that could not be read (text as
    // written, and the row it was met in, from 0; -1 when not known).
    const QString& BadReference() const { return m_badReference; }
    int BadReferenceRow() const { return m_badReferenceRow; }

    const QString& Name() const { return m_name; }

private:
    friend class SpreadsheetBook;
    friend class FormulaEvaluator;
    struct Cell {
        enum Kind : unsigned char { Text, Number, Formula, UnknownResult, NotANumber } kind = Number;
        double number = 0;
        QString text;  // the text, or the formula
        SpreadsheetFormat* format = nullptr;
        unsigned char minDigits = 0;
    };
    struct Column {
        int first, last;
        double width;
        SpreadsheetFormat* format;
    };
    struct Merge {
        int firstRow, lastRow, firstCol, lastCol;
    };
    static quint64 Key(int row, int col) { return (quint64(quint32(row)) << 32) | quint32(col); }
    void Put(int row, int col, Cell&& cell);
    void SetMinDigits(int row, int col, int digits);

    QString m_name;
    int m_lastRow = 0;
    QString m_badReference;
    int m_badReferenceRow = -1;
    const Cell* Find(int row, int col) const;
    // Brings the index up to every cell written: it is made when a cell is
    // first looked up, so a sheet only written needs none.
    void Index() const;
    std::vector<std::pair<quint64, Cell>> m_cells;  // in the order written
    bool m_ascending = true;                        // every cell written after the one before it
    mutable QHash<quint64, int> m_index;            // cell -> position in m_cells
    mutable size_t m_indexed = 0;                   // cells m_index holds
    std::vector<Column> m_columns;
    std::vector<Merge> m_merges;
};

class SpreadsheetBook {
public:
    SpreadsheetBook();
    ~SpreadsheetBook();
    SpreadsheetBook(const SpreadsheetBook&) = delete;
    SpreadsheetBook& operator=(const SpreadsheetBook&) = delete;

    // Largest spreadsheet file read: the parts of an .xlsx unpacked, and
    // the cells of a whole book. Far above any slip; a file beyond them is
    // refused before it can take the machine's memory.
    static constexpr qint64 kMaxPartBytes = 16 * 1024 * 1024;
    static constexpr int kMaxCells = 400000;
    // The sheet size of the file formats: a position beyond it is damage.
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;

    enum class LoadError { None, NotSpreadsheet, TooLarge };
    // Reads an .xls or .xlsx file in place of the book's sheets; false when
    // the file is not a spreadsheet this book can read, or is too large
    // (LastLoadError tells which).
    bool Load(const QString& path);
    LoadError LastLoadError() const { return m_loadError; }
    int SheetCount() const { return int(m_sheets.size()); }
    QString SheetName(int index) const;
    SpreadsheetSheet* GetSheet(int index);

    SpreadsheetFont* AddFont(const SpreadsheetFont* copy = nullptr);
    SpreadsheetFormat* AddFormat(const SpreadsheetFormat* copy = nullptr);
    // A custom number format such as "#,###;[red](#,###)"; returns its id.
    int AddCustomNumFormat(const QString& code);
    SpreadsheetSheet* AddSheet(const QString& name);
    // Writes the book as .xlsx; false when the file could not be written.
    bool Save(const QString& path);

    // The value a formula of the sheet comes to over the cells written so
    // far (what Save stores beside the formula).
    static double Evaluate(const SpreadsheetSheet& sheet, const QString& formula);

private:
    bool LoadXls(const QString& path);
    bool LoadXlsx(const QString& path);
    bool CountCell();  // false past kMaxCells, with LoadError::TooLarge

    std::deque<SpreadsheetFont> m_fonts;
    std::deque<SpreadsheetFormat> m_formats;
    QStringList m_numFormats;  // id n is m_numFormats[n - 1]
    std::deque<SpreadsheetSheet> m_sheets;
    LoadError m_loadError = LoadError::None;
    int m_cellsLoaded = 0;
};

// "AB12" -> row 11, column 27 (from 0); false for anything else, and for a
// position beyond kMaxRows or kMaxColumns.
bool ParseCellName(QStringView ref, int& row, int& col);
// A column letter as the sheet heads it: 0 -> "A", 27 -> "AB".
QString ColumnName(int col);
