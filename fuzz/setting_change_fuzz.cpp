// Feeds arbitrary KEY and VALUE texts (split at the first NUL byte) to the reader of the
// settings command; whatever it accepts must be one of the settings with a value of the
// key's kind, a number must be finite, and a list's every text one that list can hold.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/controller_commands.h"
#include "core/held_items.h"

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
    const bool pinned = change.key == tessary::SettingKey::pinnedItems;
    const bool list = pinned || change.key == tessary::SettingKey::excludedPatterns;
    const auto* texts = std::get_if<std::vector<std::string>>(&change.value);
    if (list != (texts != nullptr)) std::abort();
    if (texts) {
      for (const std::string& text : *texts) {
        if (!(pinned ? tessary::isPinnableName(text) : tessary::isExclusionPattern(text))) std::abort();
      }
    }
  } catch (tessary::SettingChangeError) {
  }
  return 0;
}
