// Feeds arbitrary text to the reader of the icon positions that desktops store in metadata.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/icon_position.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto stored = tessary::host::parseIconPosition(text)) {
    if (tessary::host::parseIconPosition(tessary::host::formatIconPosition(*stored)) != stored) {
      __builtin_trap();
    }
    const tessary::host::IconFrame frame{{0, 0}, 48};
    (void)tessary::host::storedPositionOf(tessary::host::desktopPointOf(*stored, frame), frame);
  }
  return 0;
}
