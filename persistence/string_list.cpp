// The list of texts as a JSON array; see string_list.h.
#include "persistence/string_list.h"

#include <nlohmann/json.hpp>

#include "base/utf8.h"

namespace tessary {

// Keeps a list of texts as one JSON array string and reads it back, refusing the whole list when
// an element is not a string.
std::string encodeStringList(const std::vector<std::string>& texts) {
  nlohmann::json array = nlohmann::json::array();
  for (const std::string& text : texts) {
    // dump() throws on a string that is not UTF-8.
    if (isValidUtf8(text)) array.push_back(text);
  }
  return array.dump();
}

std::optional<std::vector<std::string>> decodeStringList(std::string_view text) {
  const nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr,
                                                      /*allow_exceptions=*/false);
  // With exceptions off, text that does not parse gives a discarded value, which is no array
  // either.
  if (!parsed.is_array()) return std::nullopt;
  std::vector<std::string> texts;
  texts.reserve(parsed.size());
  for (const nlohmann::json& element : parsed) {
    if (!element.is_string()) return std::nullopt;
    texts.push_back(element.get<std::string>());
  }
  return texts;
}

}  // namespace tessary
