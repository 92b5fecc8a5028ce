// Fuzzes the decoder of the layout snapshot: arbitrary bytes decode or are refused without a
// crash, and whatever decodes encodes to a text that decodes to the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "persistence/snapshot_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessary;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto records = decodeSnapshot(text);
  if (!records) return 0;
  const std::optional<std::string> encoded = encodeSnapshot(*records);
  if (!encoded) std::abort();  // decoded coordinates are finite
  if (decodeSnapshot(*encoded) != records) std::abort();
  return 0;
}
