// Reading and writing the preferences file's text; see preferences_file_format.h.
#include "persistence/preferences_file_format.h"

#include <cmath>
#include <limits>

#include "persistence/base64.h"

namespace tessary {
namespace {

// Maps between preference values and the JSON that holds them, one member at a time, and between
// the whole object and its text. Bool, finite number and string use JSON's own types; data and
// non-finite numbers are wrapped in an object with a single named string. Encoding and decoding
// must change together, as each wrapper is recognised by its exact shape. Failure is reported as
// an empty optional.
constexpr std::string_view kDataMember = "data";
constexpr std::string_view kNumberMember = "number";

// The only member of an object, when it has exactly one with the given name and a string.
const std::string* soleStringMember(const nlohmann::json& member, std::string_view name) {
  // A second member disqualifies the object, so {"data": "", "x": 1} is not taken for data.
  if (!member.is_object() || member.size() != 1) return nullptr;
  const auto it = member.find(name);
  if (it == member.end() || !it->is_string()) return nullptr;
  // Points into the member, so it is valid only while that member lives unchanged.
  return it->get_ptr<const std::string*>();
}

std::optional<double> nonFiniteNumber(const std::string& text) {
  if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (text == "inf") return std::numeric_limits<double>::infinity();
  if (text == "-inf") return -std::numeric_limits<double>::infinity();
  return std::nullopt;
}

}  // namespace

std::optional<nlohmann::json> parsePreferencesText(std::string_view text) {
  bool tooDeep = false;
  const nlohmann::json::parser_callback_t limitDepth =
      [&tooDeep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        // The outermost object starts at depth 0, so 64 nested levels pass and the 65th, at depth
        // 64, is refused.
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            depth >= kMaxPreferencesNesting) {
          tooDeep = true;
          // Returning false only drops this container and parsing goes on, so the flag is what
          // makes the whole text fail.
          return false;
        }
        return true;
      };
  nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), limitDepth,
                                                /*allow_exceptions=*/false);
  // With exceptions off, a syntax error yields a discarded value, which is not an object either.
  if (tooDeep || !parsed.is_object()) return std::nullopt;
  return parsed;
}

std::optional<PreferenceValue> decodePreferenceValue(const nlohmann::json& member) {
  if (member.is_boolean()) return PreferenceValue(member.get<bool>());
  // JSON integers become doubles too, so those beyond 2^53 may round: 9007199254740993 reads as
  // 9007199254740992.
  if (member.is_number()) return PreferenceValue(member.get<double>());
  if (member.is_string()) return PreferenceValue(member.get<std::string>());
  if (const std::string* text = soleStringMember(member, kDataMember)) {
    if (std::optional<Bytes> bytes = base64Decode(*text)) return PreferenceValue(std::move(*bytes));
    return std::nullopt;
  }
  if (const std::string* text = soleStringMember(member, kNumberMember)) {
    if (std::optional<double> number = nonFiniteNumber(*text)) return PreferenceValue(*number);
  }
  return std::nullopt;
}

nlohmann::json encodePreferenceValue(const PreferenceValue& value) {
  if (const bool* b = std::get_if<bool>(&value)) return *b;
  if (const double* d = std::get_if<double>(&value)) {
    if (std::isfinite(*d)) return *d;
    // A plain non-finite number would be dumped as null and lose its value.
    return {{kNumberMember, std::isnan(*d) ? "nan" : (*d > 0 ? "inf" : "-inf")}};
  }
  if (const std::string* s = std::get_if<std::string>(&value)) return *s;
  return {{kDataMember, base64Encode(std::get<Bytes>(value))}};
}

std::optional<std::string> preferencesText(const nlohmann::json& object) {
  try {
    return object.dump(2) + "\n";
  } catch (const nlohmann::json::type_error&) {
    return std::nullopt;  // a key or string that is not UTF-8
  }
}

}  // namespace tessary
