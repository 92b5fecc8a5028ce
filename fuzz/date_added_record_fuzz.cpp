// Fuzzes the decoder of the date-added record file (both versions): any text decodes to
// nothing or to entries (with their paths) that encode and decode back to themselves, the
// readers of the encoder's exact form and of its plain form agree with the document decoder
// on every text, and a record loaded from the text as its file, whichever reader takes it,
// holds exactly the decoded identities, dates and paths.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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
  // The reader of exactly the written form gives the same entries or hands the text on.
  const std::optional<tessary::DateAddedEntries> written =
      tessary::decodeWrittenDateAddedRecord(text);
  if (written && written != entries) std::abort();

  // The record read from the text as its file, and from the same text after a space, which
  // only the general readers take: the same entries, which are the decoded ones but for a
  // path given twice, which stays with one entry.
  const tessary::DateAddedRecord record(file.holding(text));
  const tessary::DateAddedEntries loaded = record.entries();
  if (record.size() != loaded.size()) std::abort();
  if (loaded != tessary::DateAddedRecord(file.holding(" " + std::string(text))).entries()) {
    std::abort();
  }
  if (loaded.size() != (entries ? entries->size() : 0)) std::abort();
  if (!entries) return 0;
  std::map<std::string, int> owners;
  for (const auto& [identity, recorded] : *entries) {
    if (!recorded.path.empty()) ++owners[recorded.path];
  }
  for (const auto& [identity, recorded] : *entries) {
    const auto it = loaded.find(identity);
    if (it == loaded.end() || it->second.added != recorded.added) std::abort();
    if (record.recordedDate(identity) != recorded.added) std::abort();
    const std::string& path = it->second.path;
    if (path != recorded.path && !(path.empty() && owners[recorded.path] > 1)) std::abort();
  }

  const std::string encoded = tessary::encodeDateAddedRecord(*entries);
  const std::optional<tessary::DateAddedEntries> again = tessary::decodeDateAddedRecord(encoded);
  if (!again || *again != *entries) std::abort();
  if (again != tessary::decodeDateAddedRecordDocument(encoded)) std::abort();
  // What the encoder writes is the written form.
  if (tessary::decodeWrittenDateAddedRecord(encoded) != again) std::abort();
  return 0;
}
