// Feeds arbitrary text to the reader of /proc/PID/status.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/desktop_process.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto entry = tessary::host::parseProcStatus(1, text)) {
    if (entry->name.empty()) __builtin_trap();
  }
  return 0;
}
