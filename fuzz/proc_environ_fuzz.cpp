// Feeds arbitrary bytes to the reader of /proc/PID/environ, and compares what it read with
// itself as a session.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/desktop_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tessary::host::SessionIdentity identity = tessary::host::parseEnviron(text);
  for (const std::string* value : {&identity.display, &identity.waylandDisplay,
                                   &identity.sessionId, &identity.busAddress}) {
    if (value->find('\0') != std::string::npos) __builtin_trap();
  }
  if (tessary::host::sameSession(identity, identity) != tessary::host::hasDisplay(identity)) {
    __builtin_trap();
  }
  return 0;
}
