#pragma once
// The upper amounts of every two- and three-digit number of a draw by their last two digits: row r is the ending r
// ("00" to "99"), column 1 the two-digit number, columns 2 to 11 the three-digit numbers with hundreds digit 0 to 9.
// Column 0 holds the row label.
#include <QString>
#include <array>

class Connection;

struct NumberGrid {
    static constexpr int kRows = 100;
    static constexpr int kColumns = 12;
    std::array<std::array<QString, kColumns>, kRows> cells;
    static QString Heading(int column);
};

// Reads the grid of the draw (trandt, an SQL date literal) on the
// connection; throws DbError.
NumberGrid ReadNumberGrid(Connection& connection, const QString& trandt);
