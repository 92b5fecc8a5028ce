// Feeds arbitrary bytes to the reader of an interpreter's /proc/PID/cmdline, and checks that
// the script it finds is one whole argument of the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/desktop_process.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string script = tessary::host::scriptOf(text);
  if (script.empty()) return 0;
  if (script.find('\0') != std::string::npos || script.front() == '-') __builtin_trap();
  // Ended by a NUL or by the end of the text, and begun right after a NUL.
  const std::string framed = std::string(1, '\0') + script;
  const std::string whole = std::string(text) + std::string(1, '\0');
  if (whole.find(framed + std::string(1, '\0')) == std::string::npos) __builtin_trap();
  return 0;
}
