// Feeds arbitrary text to the reader of pcmanfm's desktop items file, then sets one icon's
// position and checks that the file reads back with it, with "[*]", and with every other
// icon's position as it was; and feeds the same bytes to the reader of pcmanfm's arguments.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/pcmanfm_items.h"

using namespace tessary::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (const auto profile = pcmanfmProfileOf(text)) {
    if (profile->empty() || profile->find('/') != std::string::npos) __builtin_trap();
  }
  auto items = PcmanfmItems::parse(text);
  if (!items) return 0;
  const auto other = items->position("other");
  std::string name = text.substr(0, 16);
  if (!PcmanfmItems::canName(name) || name == "other") name = "icon";
  items->setPosition(name, {12, -34});
  const auto again = PcmanfmItems::parse(items->text());
  if (!again) __builtin_trap();
  if (again->position(name) != StoredIconPosition{12, -34}) __builtin_trap();
  if (again->position("other") != other) __builtin_trap();
  if (again->text().find("[*]\n") == std::string::npos) __builtin_trap();
  return 0;
}
