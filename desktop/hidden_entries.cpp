#include "desktop/hidden_entries.h"

#include <fstream>

namespace tessary {

HiddenEntries HiddenEntries::of(const std::filesystem::path& folder) {
  HiddenEntries entries;
  std::ifstream in(folder / ".hidden");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) entries.listed_.insert(line);
  }
  return entries;
}

bool HiddenEntries::isHidden(std::string_view name) const {
  return name.starts_with('.') || listed_.contains(std::string(name));
}

}  // namespace tessary
