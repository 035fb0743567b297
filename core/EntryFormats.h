#pragma once
// The fifteen entry formats of bet entry by name, and the entry-format
// settings of section "option" as the entry-format settings dialog keeps them.
#include <QString>

constexpr int kEntryFormatCount = 15;
constexpr int kFunctionKeyFormats = 8;  // F1 .. F8

// Name of an entry format 0 .. 14; empty for any other number.
QString EntryFormatName(int format);

struct EntryFormatOptions {
    int format[kEntryFormatCount] = {};  // FMT0 .. FMT14: 1 when offered
    int three = -1;                      // format per number length, -1 none
    int two = -1;
    int one = -1;
    int functionKey[kFunctionKeyFormats] = {-1, -1, -1, -1, -1, -1, -1, -1};  // F1 .. F8
    int hasauto = 1;
    int haswarn = 1;
    int playsound = 1;
    int grouptwo = 0;
    int exptod = 0;
    int maxdigit = 4;  // 0 .. 4: at most 1 .. 5 digits

    // From the settings file at iniPath, with this dialog's defaults for
    // missing keys: formats 0 to 8 offered, no format chosen, the three
    // switches on.
    static EntryFormatOptions Load(const QString& iniPath);
    // Writes every key, each as "%d", in one write of the settings file;
    // false when it could not be written (nothing changed then).
    bool Save(const QString& iniPath) const;
};
