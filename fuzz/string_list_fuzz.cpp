// Fuzzes the reader of the stored lists (pinned paths, excluded patterns): arbitrary bytes
// decode or are refused without a crash, and a decoded list of UTF-8 texts encodes to a text
// that decodes to the same list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.h"
#include "persistence/string_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessary;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto texts = decodeStringList(text);
  if (!texts) return 0;
  for (const std::string& entry : *texts) {
    if (!isValidUtf8(entry)) return 0;
  }
  if (decodeStringList(encodeStringList(*texts)) != texts) std::abort();
  return 0;
}
