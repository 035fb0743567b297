#pragma once
// Texts of a dialog's controls by their control id (the object name every
// dialog gives its controls).
class QWidget;

// The money text of the amount becomes the text of the window's control
// with that id (a label, an edit or a button); nothing when there is none.
void SetDlgItemMoney(QWidget* window, int id, double amount);
