// Reading the fields of a line of text, as the desktops' files and our arguments hold them:
// the field without the blanks around it, and a whole number that is the whole field. Plain
// functions of their arguments; any thread.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace tessary {

// text without the characters of blanks at its start and end.
std::string_view trimmed(std::string_view text, std::string_view blanks = " \t");

// The whole of text as a decimal number of type T, as std::from_chars reads it (a "-" only for
// a signed type; no "+", no blanks); nothing when text is empty, holds anything else or the
// number does not fit in T.
template <typename T>
std::optional<T> wholeNumberOf(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace tessary
