#pragma once
// The fonts and formats the exports share: AngsanaUPC at 14 points for the
// cells, 18 for the title, 16 for headings; amounts right-aligned with
// negative ones in red between parentheses.
class SpreadsheetBook;
class SpreadsheetFont;
class SpreadsheetFormat;

struct ExportStyles {
    SpreadsheetFont *f14, *f18, *f16;
    SpreadsheetFormat* amount;   // 14 pt, right, centred vertically, "#,###;[red](#,###)"
    SpreadsheetFormat* title;    // 18 pt, centred vertically
    SpreadsheetFormat* heading;  // 16 pt, centred vertically
    SpreadsheetFormat* headingRight;
    SpreadsheetFormat* headingCentre;
};

ExportStyles AddExportStyles(SpreadsheetBook& book);
