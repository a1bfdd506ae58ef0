// The decimal text of a number, as std::to_string writes it. One small function
// instead of the C++ library's to_string, whose digit-pair table and two
// out-of-line copies every program that uses it carries: the installer stub
// counts its bytes. 32-bit values only, so that no 64-bit division is needed
// on 32-bit Windows.
#pragma once
#include <cstdint>
#include <string>

std::string Decimal(uint32_t value);
std::string Decimal(int32_t value);
