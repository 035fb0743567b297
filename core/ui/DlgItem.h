#pragma once
// Texts of a dialog's controls by their control id (the object name every
// dialog gives its controls).
class QWidget;

// The money text of the amount becomes the text of the window's control
// with that id (a label, an edit or a button); nothing when there is none.
void SetDlgItemMoney(QWidget* window, int id, double amount);
// As above, the amount rounded to the nearest satang (FormatMoneyToSatang).
void SetDlgItemMoneyToSatang(QWidget* window, int id, double amount);

class QTableWidget;

// Widens each column of the table to its widest text (never narrows one),
// so that an amount in it shows every digit instead of being elided.
void FitColumnsToTexts(QTableWidget* table);
