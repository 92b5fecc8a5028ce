// Fuzzes the reader of the listing script's result: every URL it gives is a file URL for a
// non-empty absolute piece of the text, and no piece holds the separator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/finder_script_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view result(reinterpret_cast<const char*>(data), size);
  const std::vector<tessary::URL> urls = tessary::readListingResult(result);
  for (const tessary::URL& url : urls) {
    if (!url.isFileURL()) std::abort();
    const std::string path = url.path();
    if (path.empty() || path.front() != '/' || path.find('|') != std::string::npos) std::abort();
  }
  return 0;
}
