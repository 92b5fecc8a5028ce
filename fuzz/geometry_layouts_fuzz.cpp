// Fuzzes the decoder of the layouts kept per display geometry: arbitrary bytes decode or are
// refused without a crash, and whatever decodes encodes to a text that decodes to the same
// layouts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "persistence/snapshot_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessary;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto layouts = decodeGeometryLayouts(text);
  if (!layouts) return 0;
  const std::optional<std::string> encoded = encodeGeometryLayouts(*layouts);
  if (!encoded) std::abort();  // decoded names are ASCII and coordinates finite
  if (decodeGeometryLayouts(*encoded) != layouts) std::abort();
  return 0;
}
