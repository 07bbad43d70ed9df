#include "serial/natural_order.h"

#include <cstddef>

namespace tarvo::serial {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::size_t digitRunEnd(std::string_view s, std::size_t from)
{
    while (from < s.size() && isDigit(s[from]))
        ++from;
    return from;
}

// Compares two digit runs by value without converting them, so any length is
// fine: leading zeros are skipped, then the longer run is the larger number.
int compareNumbers(std::string_view a, std::string_view b)
{
    while (a.size() > 1 && a.front() == '0')
        a.remove_prefix(1);
    while (b.size() > 1 && b.front() == '0')
        b.remove_prefix(1);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

bool naturalLess(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const std::size_t iEnd = digitRunEnd(a, i);
            const std::size_t jEnd = digitRunEnd(b, j);
            const int order = compareNumbers(a.substr(i, iEnd - i), b.substr(j, jEnd - j));
            if (order != 0) return order < 0;
            // Equal values written differently ("07", "7"): the shorter first,
            // so the order stays strict and total.
            if (iEnd - i != jEnd - j) return iEnd - i < jEnd - j;
            i = iEnd;
            j = jEnd;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

} // namespace tarvo::serial
