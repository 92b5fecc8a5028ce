// A list of texts kept as one preferences string: a compact JSON array of strings, for the
// pinned paths and the excluded name patterns. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// The array's text; texts that are not UTF-8 (which JSON cannot hold) are left out.
std::string encodeStringList(const std::vector<std::string>& texts);

// The texts in array order; nothing when text is not a JSON array of strings.
std::optional<std::vector<std::string>> decodeStringList(std::string_view text);

}  // namespace tessary
