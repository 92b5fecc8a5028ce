// Feeds arbitrary text to the readers of pcmanfm-qt's files: as its desktop items file (then
// sets one icon's position and checks that the file reads back with it and with every other
// icon's position as it was), as a group header (whose name must escape back to a header that
// reads as the same name), and as its settings (whose grid, where one fits, must have whole
// cells inside the work area).
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/pcmanfm_qt_items.h"
#include "host/pcmanfm_qt_grid.h"

using namespace tessary::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  if (const auto name = qtSettingsUnescaped(text)) {
    if (qtSettingsUnescaped(qtSettingsEscaped(*name)) != *name) __builtin_trap();
  }

  const auto settings = parsePcmanfmQtSettings(text);
  (void)parseQtFont(text);
  const tessary::Rect area{{0, 0}, {1440, 900}};
  if (const auto grid = pcmanfmQtGrid(area, settings, {9, 20})) {
    if (grid->columns < 1 || grid->rows < 1) __builtin_trap();
    if (grid->origin.x + grid->columns * grid->cellSize.width > area.size.width) __builtin_trap();
    if (grid->origin.y + grid->rows * grid->cellSize.height > area.size.height) __builtin_trap();
  }

  auto items = PcmanfmQtItems::parse(text);
  if (!items) return 0;
  const auto other = items->position("other");
  std::string name = text.substr(0, 16);
  if (!PcmanfmQtItems::canName(name) || name == "other") name = "icon";
  items->setPosition(name, {12, -34});
  const auto again = PcmanfmQtItems::parse(items->text());
  if (!again) __builtin_trap();
  if (again->position(name) != StoredIconPosition{12, -34}) __builtin_trap();
  if (again->position("other") != other) __builtin_trap();
  return 0;
}
