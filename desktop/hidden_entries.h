// Which entries of a folder a Linux file manager hides: names starting with "." and the
// names listed in the folder's ".hidden" file (one name a line).
#pragma once

#include <filesystem>
#include <functional>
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
  // Looked up by string_view without making a string of every name asked about.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept {
      return std::hash<std::string_view>{}(name);
    }
  };
  std::unordered_set<std::string, NameHash, std::equal_to<>> listed_;
};

}  // namespace tessary
