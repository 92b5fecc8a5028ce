// Feeds arbitrary text to the reader of xfdesktop's icon positions file, then sets one icon's
// cell twice and checks that the file reads back with it, with the version group, and with
// another icon's cell as it was after the first change.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/xfdesktop_icons.h"

using namespace tessary::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto icons = XfdesktopIcons::parse(text);
  if (!icons) return 0;
  std::string path = "/d/" + text.substr(0, 16);
  if (!XfdesktopIcons::canName(path) || path == "/d/other" || path.ends_with("/")) {
    path = "/d/icon";
  }
  // The first change adds the version group, which decides how names are looked up; after it
  // a change touches nothing but its own icon.
  icons->setCell(path, {1, 1});
  const auto other = icons->cell("/d/other");
  icons->setCell(path, {12, 3});
  const auto again = XfdesktopIcons::parse(icons->text());
  if (!again) __builtin_trap();
  if (again->cell(path) != tessary::Cell{12, 3}) __builtin_trap();
  if (path != "/d/other" && again->cell("/d/other") != other) __builtin_trap();
  if (again->text().find("[xfdesktop-version-4.10.3+-rcfile_format]\n") == std::string::npos) {
    __builtin_trap();
  }
  return 0;
}
