// Fuzzes the decoder of the date-added record file (both versions): any text decodes to
// nothing or to entries (with their paths) that encode and decode back to themselves, the
// fast reader of the encoder's form agrees with the document decoder on every text, and a
// record loaded from the text as its file holds exactly the decoded identities and dates.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "desktop/date_added_record.h"

namespace {

// One file for every input, removed when the process ends.
class RecordFile {
 public:
  RecordFile() {
    std::string pattern = "/tmp/date-added-fuzz-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) std::abort();
    ::close(fd);
    path_ = pattern;
  }
  ~RecordFile() { std::filesystem::remove(path_); }
  const std::filesystem::path& holding(std::string_view text) const {
    std::ofstream(path_, std::ios::binary | std::ios::trunc).write(text.data(),
                                                                   std::streamsize(text.size()));
    return path_;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const RecordFile file;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<tessary::DateAddedEntries> entries = tessary::decodeDateAddedRecord(text);
  if (entries != tessary::decodeDateAddedRecordDocument(text)) std::abort();

  const tessary::DateAddedRecord record(file.holding(text));
  if (record.size() != (entries ? entries->size() : 0)) std::abort();
  if (!entries) return 0;
  for (const auto& [identity, recorded] : *entries) {
    if (record.recordedDate(identity) != recorded.added) std::abort();
  }

  const std::optional<tessary::DateAddedEntries> again =
      tessary::decodeDateAddedRecord(tessary::encodeDateAddedRecord(*entries));
  if (!again || *again != *entries) std::abort();
  if (again != tessary::decodeDateAddedRecordDocument(tessary::encodeDateAddedRecord(*entries))) {
    std::abort();
  }
  return 0;
}
