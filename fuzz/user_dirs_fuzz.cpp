// Fuzzes the parser of the user-dirs file (XDG_DESKTOP_DIR): any text yields nothing or an
// absolute directory URL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "desktop/desktop_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<tessary::URL> url = tessary::desktopDirectoryFromUserDirs(text, "/home/u");
  if (url && (!url->hasDirectoryPath() || !url->path().starts_with('/') ||
              url->path().find('\0') != std::string::npos)) {
    std::abort();
  }
  return 0;
}
