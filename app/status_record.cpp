// The status record's file: its text through nlohmann-json, read with the bounded small-file
// reader and replaced atomically.
#include "app/status_record.h"

#include <cmath>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/small_file.h"

namespace tessary {
namespace {

// Far more than any status message needs; a larger file is not a record of ours.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;

}  // namespace

std::optional<StatusRecordEntry> parseStatusRecord(std::string_view text) {
  // With exceptions off, malformed text gives a discarded value, which is not an object, so it
  // takes the same exit as an array.
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_object()) return std::nullopt;
  const auto message = document.find("message");
  const auto time = document.find("time");
  // The end checks come first because a missing member must not be dereferenced. is_number()
  // accepts integers as well, so 12 reads as 12.0.
  if (message == document.end() || !message->is_string() || time == document.end() ||
      !time->is_number()) {
    return std::nullopt;
  }
  const double seconds = time->get<double>();
  if (!std::isfinite(seconds)) return std::nullopt;
  return StatusRecordEntry{message->get<std::string>(), Date{seconds}};
}

std::string statusRecordText(const StatusRecordEntry& entry) {
  const nlohmann::json document = {{"message", entry.message},
                                   {"time", entry.time.secondsSince1970}};
  // Indent -1 keeps the JSON on one line, and a newline inside the message is escaped. The replace
  // handler matters: the default one throws on a message that is not UTF-8.
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::filesystem::path defaultStatusRecordFile(const std::filesystem::path& stateHome) {
  return stateHome / "tessary" / "last-status.json";
}

std::optional<StatusRecordEntry> FileStatusRecord::load() {
  const std::optional<std::string> text = readSmallRegularFile(file_, kMaxRecordBytes);
  if (!text) return std::nullopt;
  return parseStatusRecord(*text);
}

void FileStatusRecord::save(const StatusRecordEntry& entry) {
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  // filesystem_error derives from std::system_error, which is what save() promises its callers.
  if (error) throw std::filesystem::filesystem_error("cannot make the state folder", file_.parent_path(), error);
  // Needs the folder made above; mode 0600 leaves the file to its owner alone.
  replaceFileAtomically(file_, statusRecordText(entry), 0600);
}

}  // namespace tessary
