#pragma once

#include <string>
#include <string_view>

// The portable code speaks UTF-8; the W functions speak UTF-16.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);
