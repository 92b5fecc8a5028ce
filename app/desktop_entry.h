// The parts of the Desktop Entry format that the autostart entry needs: writing one argument
// of an Exec= value, reading it back, and reading the keys of the [Desktop Entry] group of a
// file that anyone may have edited. Pure functions; any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// One argument as it is written after "Exec=" in the file: double-quoted when it is empty or
// holds a reserved character (or "=", which a program path may not hold unquoted), with
// '"', '`', '$' and '\' escaped by a backslash inside the quotes and every "%" doubled; then
// escaped as a string value ("\" as "\\", newline, tab and carriage return as \n, \t, \r).
// Returns nothing when the argument cannot be written: not UTF-8, or another control
// character.
std::optional<std::string> desktopEntryExecArgument(std::string_view argument);

// Undoes the escapes of a string value (\s, \n, \t, \r, \\); an unknown escape stays as is.
std::string unescapeDesktopEntryString(std::string_view value);

// Splits an unescaped Exec value into its arguments, undoing the quoting and "%%". Returns
// nothing for a quote that is not closed or a bad escape inside quotes.
std::optional<std::vector<std::string>> splitDesktopEntryExec(std::string_view value);

// The raw (still escaped) values of the [Desktop Entry] group, by key. Returns nothing when
// the text is not a desktop entry: no such group, a line that is neither blank, comment,
// group header nor key=value, a key before the first group, or a group named twice. Later
// duplicates of a key win.
std::optional<std::map<std::string, std::string>> parseDesktopEntryGroup(std::string_view text);

}  // namespace tessary
