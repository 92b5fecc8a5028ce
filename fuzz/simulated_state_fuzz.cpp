// Fuzzes the readers and writers of the simulated desktop's state file: the fast reader of
// the writer's own form never disagrees with the document reader (it gives the same state or
// nothing), the points are held in key order, each key once, and the direct writer writes
// what the document writes, which reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/simulated_desktop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tessary::host::SimulatedDesktop;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<SimulatedDesktop::State> plain = SimulatedDesktop::readPlainState(text);
  const std::optional<SimulatedDesktop::State> document =
      SimulatedDesktop::readDocumentState(text);
  if (plain && document != plain) std::abort();
  if (!document) return 0;
  // The stored points hold each key once, in key order.
  for (std::size_t i = 1; i < document->positions.size(); ++i) {
    if (!(document->positions.key(i - 1) < document->positions.key(i))) std::abort();
  }
  const std::string written = SimulatedDesktop::stateText(*document);
  if (written != SimulatedDesktop::stateDocumentText(*document)) std::abort();
  if (SimulatedDesktop::readDocumentState(written) != document) std::abort();
  // The fast reader hands paths with escapes on to the document reader.
  const std::optional<SimulatedDesktop::State> again = SimulatedDesktop::readPlainState(written);
  if (again && again != document) std::abort();
  return 0;
}
