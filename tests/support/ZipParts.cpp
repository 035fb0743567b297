/*
 * Writes a list of named byte parts into a zip archive with QuaZip and reads every entry of one
 * back in archive order. WriteSheetXlsx builds on WriteZip to make a minimal one-sheet spreadsheet
 * package from raw sheet XML and optional shared strings.
 */
#include "ZipParts.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

bool WriteZip(const QString& path, const ZipPartList& parts)
{
    QuaZip zip(path);
    // mdCreate makes a new archive at path; if it cannot be opened, nothing is written and the
    // result is false.
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const auto& [name, data] : parts) {
        QuaZipFile f(&zip);
        // Each part gets its own entry. If one entry cannot be opened, the function returns false
        // at once and later parts are not attempted.
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
            return false;
        f.write(data);
        f.close();
    }
    zip.close();
    // Success is judged only after close, from QuaZip's archive-wide error code, where 0 means no
    // error.
    return zip.getZipError() == 0;
}

ZipPartList ReadZip(const QString& path)
{
    ZipPartList parts;
    QuaZip zip(path);
    // An archive that cannot be opened gives an empty list, the same result as an empty archive.
    if (!zip.open(QuaZip::mdUnzip))
        return parts;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile f(&zip);
        // An entry that fails to open is skipped without notice, so the list can be shorter than
        // the archive.
        if (f.open(QIODevice::ReadOnly))
            parts.append({zip.getCurrentFileName(), f.readAll()});
    }
    return parts;
}

bool WriteSheetXlsx(const QString& path, const QString& sheetName, const QByteArray& sheetData,
                    const QByteArray& sharedStrings)
{
    // The SpreadsheetML main namespace, shared by the workbook part and the sheet part.
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    ZipPartList parts = {
        {QStringLiteral("[Content_Types].xml"), "<?xml version=\"1.0\"?><Types/>"},
        {QStringLiteral("xl/workbook.xml"),
         "<?xml version=\"1.0\"?><workbook " + ns
             + " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
               "<sheets><sheet name=\""
             + sheetName.toUtf8() + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         "<?xml version=\"1.0\"?><worksheet " + ns + "><sheetData>" + sheetData + "</sheetData></worksheet>"},
    };
    // Shared strings are added only when given, and the relationships part still names only the
    // sheet.
    if (!sharedStrings.isEmpty())
        parts.append({QStringLiteral("xl/sharedStrings.xml"), sharedStrings});
    return WriteZip(path, parts);
}
