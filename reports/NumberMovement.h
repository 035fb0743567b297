#pragma once
// The totals of every running, two- and three-digit number of a draw, placed by the number's value, and the five
// numbers with the highest amounts of each length and kind.
#include <QList>
#include <QPair>
#include <QString>
#include <array>
#include <vector>

class Connection;

struct NumberMovement {
    // groups[length - 1][number][kind]: upper, lower, tod of the number.
    std::array<std::vector<std::array<qint64, 3>>, 3> groups;
    // The largest amount of each group over its three kinds.
    std::array<qint64, 3> maxima{};
    NumberMovement();
};

// Reads the totals of the draw (trandt, an SQL date literal) on the
// connection; throws DbError.
NumberMovement ReadNumberMovement(Connection& connection, const QString& trandt);

// The five numbers of a length (1 to 3) with the highest amounts of a kind
// (0 upper, 1 lower, 2 tod): number and amount texts. Throws DbError.
QList<QPair<QString, QString>> TopFive(Connection& connection, const QString& trandt, int length, int kind);
