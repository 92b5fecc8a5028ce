// Fuzzes the Desktop Entry reader with arbitrary file text, and checks that any argument the
// Exec writer accepts reads back as exactly itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/desktop_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto entries = tessary::parseDesktopEntryGroup(text)) {
    for (const auto& [key, value] : *entries) {
      (void)tessary::splitDesktopEntryExec(tessary::unescapeDesktopEntryString(value));
    }
  }
  if (const auto written = tessary::desktopEntryExecArgument(text)) {
    const auto arguments = tessary::splitDesktopEntryExec(tessary::unescapeDesktopEntryString(*written));
    if (!arguments || arguments->size() != 1 || (*arguments)[0] != text) std::abort();
  }
  return 0;
}
