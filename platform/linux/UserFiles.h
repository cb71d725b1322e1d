#pragma once

#include <filesystem>
#include <string>

// The user's files the program keeps: where the XDG rules put them, and how they are replaced.

// The folder an XDG variable names ("XDG_CONFIG_HOME"), else `fallback` under $HOME
// (".config"); empty when neither gives an absolute folder (relative ones are ignored).
std::filesystem::path XdgFolder(const char* variable, const char* fallback);

// Writes `text` beside `path` and renames it over it, creating the folder (private to the user)
// first, so that a crash or a full disk leaves the old file or the new one, never part of one.
// The file is readable by the user alone. A symbolic link at `path` stays: the file it names is
// the one replaced. Throws std::system_error, saying what failed.
void ReplaceFileAtomically(const std::filesystem::path& path, const std::string& text);
