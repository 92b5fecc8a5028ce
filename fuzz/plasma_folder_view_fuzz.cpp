// Feeds arbitrary text to the readers of what plasmashell reports: the folder view's state
// and its stored positions, whose records are then laid on the folder view's grid.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/plasma_folder_view.h"

using namespace tessary::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  FolderViewState state;
  state.screen = {{0, 0}, {1440, 900}};
  state.available = {{0, 0}, {1440, 856}};
  state.positions = std::string(text);
  if (const auto reported = parseFolderViewState(text)) state = *reported;
  const auto grid = folderViewGrid(state);
  const std::string resolution = state.resolution();
  auto document = FolderViewPositionsDocument::read(state.positions, resolution);
  const auto positions = document.at(resolution);
  if (!positions) return 0;
  for (const FolderViewRecord& record : positions->records) {
    if (const auto name = desktopItemName(record.url)) {
      if (desktopItemName(desktopItemURL(*name)) != name) __builtin_trap();
    }
    if (!grid) continue;
    const tessary::Cell cell = grid->cellOf(record.stripe, record.place);
    (void)grid->placeOf(cell);
    (void)grid->cells.clampedCellAt(grid->cells.centreOf(cell));
  }
  // What is written back reads back the same.
  document.set(resolution, *positions);
  const auto again =
      FolderViewPositionsDocument::read(configListValue({document.text()}), resolution);
  if (again.at(resolution) != positions) __builtin_trap();
  return 0;
}
