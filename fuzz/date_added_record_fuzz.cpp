// Fuzzes the decoder of the date-added record file (both versions): any text decodes to
// nothing or to entries (with their paths) that encode and decode back to themselves, and
// the fast reader of the encoder's form agrees with the document decoder on every text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "desktop/date_added_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<tessary::DateAddedEntries> entries = tessary::decodeDateAddedRecord(text);
  if (entries != tessary::decodeDateAddedRecordDocument(text)) std::abort();
  if (!entries) return 0;
  const std::optional<tessary::DateAddedEntries> again =
      tessary::decodeDateAddedRecord(tessary::encodeDateAddedRecord(*entries));
  if (!again || *again != *entries) std::abort();
  if (again != tessary::decodeDateAddedRecordDocument(tessary::encodeDateAddedRecord(*entries))) {
    std::abort();
  }
  return 0;
}
