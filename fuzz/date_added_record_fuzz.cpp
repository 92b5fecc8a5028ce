// Fuzzes the reader of the record files of earlier versions (JSON, versions 1 and 2), which a
// new record database imports: any text decodes to nothing or to entries with their paths, and
// a record whose database is made from the text as that file holds exactly the decoded
// identities, dates and paths (a path given twice stays with one entry), or nothing when the
// text does not decode.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "base/testing/temporary_directory.h"
#include "desktop/date_added_record.h"

namespace {

namespace fs = std::filesystem;

// One folder for every input, removed when the process ends.
class RecordFolder {
 public:
  // The database to open, with only the earlier version's file holding text beside it.
  fs::path holding(std::string_view text) const {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(path_)) fs::remove_all(entry.path(), ignored);
    std::ofstream(path_ / "date-added.json", std::ios::binary)
        .write(text.data(), std::streamsize(text.size()));
    return path_ / "date-added.db";
  }

 private:
  tessary::testing::TemporaryDirectory temporary_;
  fs::path path_ = temporary_.path();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const RecordFolder folder;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<tessary::DateAddedEntries> entries = tessary::decodeDateAddedRecord(text);

  const tessary::DateAddedRecord record(folder.holding(text));
  const tessary::DateAddedEntries loaded = record.entries();
  if (record.size() != loaded.size()) std::abort();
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
  return 0;
}
