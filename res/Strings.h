#pragma once
// The string table: texts keyed by the numbers of the commands, buttons and
// windows that use them. A command's string is its status-bar prompt,
// optionally followed by "\n" and the tooltip of its toolbar button.
#include <QString>

// The text of the id; empty when the table has no such entry.
QString LoadResString(int id);

// The status-bar prompt of a command: its string up to the first "\n".
QString ResPrompt(int id);

// The tooltip of a command: its string after the first "\n"; empty when
// the string has none.
QString ResTooltip(int id);

// Ids of the string table that are not command ids.
enum : int {
    IDS_APP_NAME = 57344,       // application name, caption of message boxes
    IDS_IDLE_MESSAGE = 57345,   // status bar text when nothing is highlighted
    IDS_MAINFRAME_TITLE = 128,  // title of the main frame
    IDS_INDICATOR_CAPS = 59137,
    IDS_INDICATOR_NUM = 59138,
    IDS_INDICATOR_SCRL = 59139,
};

// The title of the sales totals report (a string no command shows).
constexpr int IDS_SALES_TOTALS = 32816;
