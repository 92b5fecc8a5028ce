// Fuzzes the reader of the preferences file: arbitrary bytes must parse or be refused
// without a crash, every member must decode and convert, and a parsed file written back must
// read back the same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "persistence/preferences_file_format.h"

namespace {

// Equality in which a NaN equals a NaN.
bool sameValue(const std::optional<tessary::PreferenceValue>& a, const tessary::PreferenceValue& b) {
  if (!a) return false;
  const double* x = std::get_if<double>(&*a);
  const double* y = std::get_if<double>(&b);
  if (x && y && std::isnan(*x) && std::isnan(*y)) return true;
  return *a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessary;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<nlohmann::json> object = parsePreferencesText(text);
  if (!object) return 0;
  for (const auto& [key, member] : object->items()) {
    const std::optional<PreferenceValue> value = decodePreferenceValue(member);
    const PreferenceValue* typed = value ? &*value : nullptr;
    (void)preferenceBool(typed);
    (void)preferenceDouble(typed);
    (void)preferenceString(typed);
    (void)preferenceData(typed);
    if (value && !sameValue(decodePreferenceValue(encodePreferenceValue(*value)), *value)) {
      std::abort();  // a value does not survive its own encoding
    }
  }
  const std::optional<std::string> written = preferencesText(*object);
  if (!written) std::abort();  // parsed text is UTF-8, so it can always be written
  const std::optional<nlohmann::json> reread = parsePreferencesText(*written);
  if (!reread || *reread != *object) std::abort();
  return 0;
}
