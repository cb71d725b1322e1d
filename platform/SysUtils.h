#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Reads S as a signed 32-bit integer: leading spaces, one optional sign, then decimal digits or
// hexadecimal digits after "$", "x", "X", "0x" or "0X", up to the very end of the text.
// Decimal must fit signed 32 bits; hexadecimal must fit 32 bits and is taken as a signed pattern.
// Any other text gives Default. S is UTF-8, so every non-ASCII character fails.
std::int32_t StrToIntDef(std::string_view S, std::int32_t Default);

// Decimal digits, with a leading "-" for negative values and nothing else.
std::string IntToStr(std::int32_t Value);
