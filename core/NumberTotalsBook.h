#pragma once
// A draw's number totals booked in memory from each number's sums, to be
// written all at once, landing as booking the sums number by number with a
// bet line's statements would leave them. The file database's procedure
// works on std::string, the server path on QString.
#include <cstddef>
#include <unordered_map>
#include <vector>

template <typename Text>
class NumberTotalsBook {
public:
    struct Row {
        Text digit;
        double upper = 0, lower = 0, tod = 0;
    };

    // One number's sums, already read in single precision: upper and lower
    // on the number, tod on its sorted-digit key, whose row is made first
    // as a bet line books it.
    void Book(const Text& digit, const Text& key, double upper, double lower, double tod)
    {
        if (key == digit) {
            Put(digit, &upper, &lower, &tod);
            return;
        }
        Put(key, nullptr, nullptr, &tod);
        Put(digit, &upper, &lower, nullptr);
    }

    // In the order first booked.
    const std::vector<Row>& Rows() const { return m_rows; }

private:
    // Added to a row already booked, or else its first value.
    void Put(const Text& digit, const double* upper, const double* lower, const double* tod)
    {
        const auto [it, fresh] = m_at.try_emplace(digit, m_rows.size());
        if (fresh)
            m_rows.push_back({digit});
        Row& row = m_rows[it->second];
        const auto put = [fresh](double& column, const double* amount) {
            if (amount)
                column = fresh ? *amount : column + *amount;
        };
        put(row.upper, upper);
        put(row.lower, lower);
        put(row.tod, tod);
    }

    std::vector<Row> m_rows;
    std::unordered_map<Text, std::size_t> m_at;
};
