#pragma once
// .xlsx files as other programs write them, and damaged ones: a zip of
// named parts written and read back whole.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

using ZipPartList = QList<QPair<QString, QByteArray>>;

bool WriteZip(const QString& path, const ZipPartList& parts);
ZipPartList ReadZip(const QString& path);
// An .xlsx of one sheet with the given sheetData (and shared strings, when
// given), without styles, the way small tools write them.
bool WriteSheetXlsx(const QString& path, const QString& sheetName, const QByteArray& sheetData,
                    const QByteArray& sharedStrings = {});
