// Which entries of a folder a Linux file manager hides: names starting with "." and the
// names listed in the folder's ".hidden" file (one name a line).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tessary {

class HiddenEntries {
 public:
  // Reads folder/.hidden once; a missing or unreadable file, or one that is not a regular
  // file of at most 1 MiB, hides nothing more.
  static HiddenEntries of(const std::filesystem::path& folder);
  HiddenEntries() = default;

  bool isHidden(std::string_view name) const;

 private:
  std::unordered_set<std::string> listed_;
};

}  // namespace tessary
