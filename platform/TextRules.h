#pragma once

#include <string>
#include <string_view>

// The access letter of a caption in upper case ("開始(&S)" gives 'S'), or 0 when it has none;
// "&&" stands for a literal ampersand.
char AccessLetterOf(std::string_view caption);

// The application title for a program file: its name without folder and extension, every letter
// after the first in lower case ("C:\\Tools\\ABC.EXE" gives "Abc").
std::string ApplicationTitleFor(std::string_view programPath);

// The error box's text: the message, with "." appended when its last character sorts after ".".
std::string ErrorBoxText(std::string_view message);
