// Feeds arbitrary KEY and VALUE texts (split at the first NUL byte) to the reader of the
// settings command; whatever it accepts must be one of the settings with a value of the
// key's kind, and a number must be finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/controller_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view key = input.substr(0, split);
  const std::string_view value = split == std::string_view::npos ? "" : input.substr(split + 1);
  try {
    const tessary::SettingChange change = tessary::parseSettingChange(key, value);
    const bool number = change.key == tessary::SettingKey::gridSpacing ||
                        change.key == tessary::SettingKey::columnSpacing;
    if (number != std::holds_alternative<double>(change.value)) std::abort();
    if (number && !std::isfinite(std::get<double>(change.value))) std::abort();
  } catch (tessary::SettingChangeError) {
  }
  return 0;
}
