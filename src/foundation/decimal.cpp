/*
 * Digits are gathered least significant first, then appended in reverse order.
 */
#include "foundation/decimal.h"

std::string Decimal(uint32_t value) {
    char digits[10];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    std::string text;
    while (n > 0)
        text += digits[--n];
    return text;
}

std::string Decimal(int32_t value) {
    if (value >= 0)
        return Decimal(static_cast<uint32_t>(value));
    // Negating in unsigned arithmetic keeps INT32_MIN whole: 0u minus it gives 2147483648.
    return "-" + Decimal(0u - static_cast<uint32_t>(value));
}
