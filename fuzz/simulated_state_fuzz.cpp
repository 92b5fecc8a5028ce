// Fuzzes the readers of the simulated desktop's state file: the fast reader of the writer's
// own form never disagrees with the document reader (it gives the same state or nothing).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/simulated_desktop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tessary::host::SimulatedDesktop;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<SimulatedDesktop::State> plain = SimulatedDesktop::readPlainState(text);
  if (!plain) return 0;
  if (SimulatedDesktop::readDocumentState(text) != plain) std::abort();
  return 0;
}
