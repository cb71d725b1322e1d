#include "platform/SysUtils.h"

#include <cstddef>

namespace {

int DigitValue(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsHexPrefixLetter(char c) { return c == 'x' || c == 'X'; }

}  // namespace

std::int32_t StrToIntDef(std::string_view S, std::int32_t Default) {
  std::size_t i = 0;
  while (i < S.size() && S[i] == ' ') ++i;

  bool negative = false;
  if (i < S.size() && (S[i] == '+' || S[i] == '-')) {
    negative = S[i] == '-';
    ++i;
  }

  int base = 10;
  if (i < S.size() && (S[i] == '$' || IsHexPrefixLetter(S[i]))) {
    base = 16;
    i += 1;
  } else if (i + 1 < S.size() && S[i] == '0' && IsHexPrefixLetter(S[i + 1])) {
    base = 16;
    i += 2;
  }
  if (i == S.size()) return Default;

  // Decimal may reach 2^31 only when negated; hexadecimal is a 32-bit pattern either way.
  const std::uint64_t limit = base == 16 ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
  std::uint64_t magnitude = 0;
  for (; i < S.size(); ++i) {
    const int digit = DigitValue(S[i], base);
    if (digit < 0) return Default;
    magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    // Stopping at the first overflow keeps any length of text linear and the arithmetic in range.
    if (magnitude > limit) return Default;
  }

  // Unsigned arithmetic wraps like the 32-bit pattern it stands for ("-$80000000" stays INT32_MIN).
  auto pattern = static_cast<std::uint32_t>(magnitude);
  if (negative) pattern = 0u - pattern;
  return static_cast<std::int32_t>(pattern);
}

std::string IntToStr(std::int32_t Value) { return std::to_string(Value); }
