// Fuzzes the parser of bookmark bytes: arbitrary bytes parse or are refused without a crash,
// and a parsed record encodes back to exactly the bytes it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "persistence/bookmark_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessary;
  const Bytes bytes(data, data + size);
  const std::optional<BookmarkRecord> record = parseBookmark(bytes);
  if (record && encodeBookmark(*record) != bytes) std::abort();
  return 0;
}
