/*
 * Names the entry formats and carries their settings to and from the "option" section of a
 * settings file. Load reads each key with the dialog's default. Save gathers every key into one
 * list and hands it to a single write.
 */
#include "core/EntryFormats.h"

#include "core/IniFile.h"

namespace {
// Indexed by format number; the array size fixes how many names there are.
const char* const kNames[kEntryFormatCount] = {
    "บน, โต๊ด, ล่าง", "บน, ล่าง, โต๊ด", "บน, โต๊ด", "บน, ล่าง", "บน", "ล่าง",      "โต๊ด",     "บน+โต๊ด",
    "บน+ล่าง",       "หารสอง",       "หัวท้าย",   "ลวด",     "สี่คู่", "โต๊ดหัวท้าย", "ล่าง,โต๊ด",
};

const QString kSection = QStringLiteral("option");

QString FormatKey(int format)
{
    // Format 3 is stored under key "FMT3".
    return QStringLiteral("FMT%1").arg(format);
}

QString FunctionKey(int key)
{
    // Slot 0 is key "F1", so slots 0 to 7 map to F1 to F8.
    return QStringLiteral("F%1").arg(key + 1);
}
}  // namespace

QString EntryFormatName(int format)
{
    if (format < 0 || format >= kEntryFormatCount)
        return {};
    return QString::fromUtf8(kNames[format]);
}

EntryFormatOptions EntryFormatOptions::Load(const QString& iniPath)
{
    const IniFile ini(iniPath);
    EntryFormatOptions o;
    for (int i = 0; i < kEntryFormatCount; ++i)
        o.format[i] = ini.ReadInt(kSection, FormatKey(i), i < 9 ? 1 : 0);
    o.hasauto = ini.ReadInt(kSection, QStringLiteral("hasauto"), 1);
    o.haswarn = ini.ReadInt(kSection, QStringLiteral("haswarn"), 1);
    o.playsound = ini.ReadInt(kSection, QStringLiteral("playsound"), 1);
    o.grouptwo = ini.ReadInt(kSection, QStringLiteral("grouptwo"), 0);
    o.exptod = ini.ReadInt(kSection, QStringLiteral("exptod"), 0);
    // -1 means no format is tied to that number length.
    o.three = ini.ReadInt(kSection, QStringLiteral("three"), -1);
    o.two = ini.ReadInt(kSection, QStringLiteral("two"), -1);
    o.one = ini.ReadInt(kSection, QStringLiteral("one"), -1);
    for (int k = 0; k < kFunctionKeyFormats; ++k)
        o.functionKey[k] = ini.ReadInt(kSection, FunctionKey(k), -1);
    o.maxdigit = ini.ReadInt(kSection, QStringLiteral("maxdigit"), 4);
    return o;
}

bool EntryFormatOptions::Save(const QString& iniPath) const
{
    QList<IniValue> values;
    // Each setting becomes a section, key and decimal text, so nothing is written until the whole
    // list is ready.
    const auto add = [&values](const QString& key, int value) {
        values.append({kSection, key, QString::number(value)});
    };
    add(QStringLiteral("three"), three);
    add(QStringLiteral("two"), two);
    add(QStringLiteral("one"), one);
    for (int k = 0; k < kFunctionKeyFormats; ++k)
        add(FunctionKey(k), functionKey[k]);
    for (int i = 0; i < kEntryFormatCount; ++i)
        add(FormatKey(i), format[i]);
    add(QStringLiteral("hasauto"), hasauto);
    add(QStringLiteral("exptod"), exptod);
    add(QStringLiteral("haswarn"), haswarn);
    add(QStringLiteral("playsound"), playsound);
    add(QStringLiteral("maxdigit"), maxdigit);
    add(QStringLiteral("grouptwo"), grouptwo);
    // A single call writes the whole list, so a failure leaves no half-saved mix of old and new
    // keys.
    return IniFile(iniPath).Write(values);
}
