// The text of the preferences file: one JSON object with a member per key, indented so a
// person can read and edit it. A bool is a JSON bool, a finite number a JSON number, a
// string a JSON string, data {"data": "<base64>"} and a number that is not finite
// {"number": "nan" | "inf" | "-inf"}. Members of any other form are kept as they stand and
// read as holding a value of no known type. Pure functions, any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "persistence/preference_value.h"

namespace tessary {

// Deeper nesting than this is not a preferences file (the file itself needs two levels).
inline constexpr int kMaxPreferencesNesting = 64;

// The object of a preferences file; nothing when the text is not JSON (UTF-8), not an
// object, or nested deeper than kMaxPreferencesNesting.
std::optional<nlohmann::json> parsePreferencesText(std::string_view text);

// The value of one member; nothing when it has none of the forms above.
std::optional<PreferenceValue> decodePreferenceValue(const nlohmann::json& member);
nlohmann::json encodePreferenceValue(const PreferenceValue& value);

// The file's text for an object: two spaces of indent, a final newline. Nothing when a key
// or a string is not valid UTF-8 (JSON text cannot hold it).
std::optional<std::string> preferencesText(const nlohmann::json& object);

}  // namespace tessary
