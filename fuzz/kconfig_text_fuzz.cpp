// Feeds arbitrary text to the reader of KDE configuration files, then changes one value and
// checks that it reads back and that the other groups' values stay as they were.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/kconfig_text.h"

using namespace tessary::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  KConfigText config(text);
  const ConfigGroupPath group{"Containments", "1", "General"};
  const auto other = config.value({"Containments", "2"}, "plugin");
  for (const std::string& id : config.subgroups({"Containments"})) {
    (void)config.value({"Containments", id}, "plugin");
  }
  const std::string value = text.substr(0, 64);
  config.set(group, "positions", value);
  if (config.value(group, "positions") != value) __builtin_trap();
  if (config.value({"Containments", "2"}, "plugin") != other) __builtin_trap();
  return 0;
}
