/*
 * Loads a folder's list of hidden names into memory, so later checks of a name read no file.
 */
#include "desktop/hidden_entries.h"

#include <optional>

#include "base/small_file.h"

namespace tessary {
namespace {

// Far more names than any file manager writes into one ".hidden".
constexpr std::size_t kMaxHiddenFileBytes = 1 << 20;

}  // namespace

HiddenEntries HiddenEntries::of(const std::filesystem::path& folder) {
  HiddenEntries entries;
  const std::optional<std::string> text =
      readSmallRegularFile(folder / ".hidden", kMaxHiddenFileBytes);
  if (!text) return entries;
  std::string_view rest(*text);
  while (!rest.empty()) {
    // The last line may lack a line feed: substr then takes all that is left, and rest becomes
    // empty, which ends the loop.
    const std::size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    // Drops the carriage return of a CRLF line, which would otherwise become part of the name.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) entries.listed_.insert(std::string(line));
  }
  return entries;
}

bool HiddenEntries::isHidden(std::string_view name) const {
  return name.starts_with('.') || (!listed_.empty() && listed_.contains(name));
}

}  // namespace tessary
