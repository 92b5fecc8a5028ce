// Fuzzes the reader of the status record: arbitrary bytes give an entry or nothing without a
// crash, and an entry written back reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/status_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessary;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<StatusRecordEntry> entry = parseStatusRecord(text);
  if (!entry) return 0;
  if (parseStatusRecord(statusRecordText(*entry)) != entry) std::abort();
  return 0;
}
