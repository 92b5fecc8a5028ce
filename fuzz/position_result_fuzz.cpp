// Fuzzes the reader of the position query's result. The first byte chooses how many URLs
// were asked for (some of them the same); the reader either fails with invalidDesktopState
// or maps only asked URLs to finite points.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/finder_script_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t count = data[0] % 16;
  const std::string_view result(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<tessary::URL> urls;
  for (std::size_t i = 0; i < count; ++i) {
    urls.push_back(tessary::URL::fileURL("/d/item" + std::to_string(i % 5)));
  }
  try {
    const tessary::PositionMap positions = tessary::readPositionQueryResult(result, urls);
    for (const auto& [url, point] : positions) {
      if (!std::isfinite(point.x) || !std::isfinite(point.y)) std::abort();
      bool asked = false;
      for (const tessary::URL& candidate : urls) asked = asked || candidate == url;
      if (!asked) std::abort();
    }
  } catch (const tessary::FinderDesktopError& error) {
    if (error.kind != tessary::FinderDesktopError::Kind::invalidDesktopState) std::abort();
  }
  return 0;
}
