#include "desktop/date_added_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "core/url.h"
#include "core/xdg_dirs.h"
#include "base/file_descriptor.h"
#include "desktop/json_scan.h"
#include "base/small_file.h"

namespace tessary {
namespace {

using nlohmann::json;

// Version 2 added each entry's path ("url"); version 1 files are still read.
constexpr int kRecordVersion = 2;
constexpr int kFirstRecordVersion = 1;
// Room for well over a million entries.
constexpr std::size_t kMaxRecordBytes = std::size_t{256} << 20;

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Replaces file with text: a temporary file beside it, written, flushed to disk, renamed over
// it; then the folder is flushed so the rename survives a crash. False on any failure, with
// the old file left in place.
bool replaceFileAtomically(const std::filesystem::path& file, const std::string& text) {
  std::error_code error;
  const std::filesystem::path folder = file.parent_path();
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  std::string temporary = file.string() + ".XXXXXX";
  FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) return false;
  const bool written = writeAll(fd.get(), text) && ::fsync(fd.get()) == 0 && fd.close() &&
                       ::rename(temporary.c_str(), file.c_str()) == 0;
  if (!written) {
    ::unlink(temporary.c_str());
    return false;
  }
  FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFd.get() >= 0) ::fsync(folderFd.get());
  return true;
}

std::optional<EntryIdentity> decodeIdentity(const json& entry) {
  const auto device = entry.find("device");
  const auto inode = entry.find("inode");
  if (device == entry.end() || inode == entry.end() || !device->is_number_unsigned() ||
      !inode->is_number_unsigned()) {
    return std::nullopt;
  }
  EntryIdentity identity;
  identity.device = device->get<std::uint64_t>();
  identity.inode = inode->get<std::uint64_t>();
  const auto birth = entry.find("birth");
  if (birth == entry.end()) return identity;
  if (!birth->is_array() || birth->size() != 2) return std::nullopt;
  const json& seconds = (*birth)[0];
  const json& nanoseconds = (*birth)[1];
  if (!seconds.is_number_integer() || !nanoseconds.is_number_unsigned()) return std::nullopt;
  if (seconds.is_number_unsigned() &&
      seconds.get<std::uint64_t>() >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  if (nanoseconds.get<std::uint64_t>() >= 1'000'000'000) return std::nullopt;
  identity.birthTime = FileTimestamp{seconds.get<std::int64_t>(),
                                     static_cast<std::uint32_t>(nanoseconds.get<std::uint64_t>())};
  return identity;
}

// The entry's path from its optional "url" (a file URL); "" when absent; nothing when
// malformed.
std::optional<std::string> decodePath(const json& entry) {
  const auto url = entry.find("url");
  if (url == entry.end()) return std::string();
  if (!url->is_string()) return std::nullopt;
  const std::optional<URL> parsed = URL::parse(url->get_ref<const std::string&>());
  if (!parsed || !parsed->isFileURL()) return std::nullopt;
  // A folder entry's path: no NUL, no final "/" (which the written URL would not keep).
  std::string path = parsed->path();
  if (path.find('\0') != std::string::npos || path.ends_with('/')) return std::nullopt;
  return path;
}

// Whether nothing is at path now (ENOENT, ENOTDIR): the entry that was there left. A name
// that cannot be asked counts as taken.
bool isFreeName(const std::string& path) {
  try {
    statEntry(path);
    return false;
  } catch (const std::system_error& error) {
    return error.code().value() == ENOENT || error.code().value() == ENOTDIR;
  }
}

// The value of an upper-case hex digit, or -1.
int upperHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether spelled is path as appendPercentEncodedPath spells it, without spelling it out.
// REQUIRES: spelled is that spelling of some path, so that its runs between escapes hold
// only kept characters and each escape names a byte that is not kept, in upper case.
bool spellsPath(std::string_view spelled, std::string_view path) {
  std::size_t s = 0;
  std::size_t p = 0;
  for (;;) {
    const std::size_t escape = std::min(spelled.find('%', s), spelled.size());
    const std::size_t run = escape - s;
    if (path.size() - p < run || std::memcmp(spelled.data() + s, path.data() + p, run) != 0) {
      return false;
    }
    s += run;
    p += run;
    if (s == spelled.size()) return p == path.size();
    const int byte = upperHexValue(spelled[s + 1]) * 16 + upperHexValue(spelled[s + 2]);
    if (p == path.size() || static_cast<unsigned char>(path[p]) != byte) return false;
    s += 3;
    ++p;
  }
}

// The path that appendPercentEncodedPath spelled as spelled. REQUIRES: spelled is such a
// spelling.
std::string pathOfSpelling(std::string_view spelled) {
  std::string path;
  path.reserve(spelled.size());
  for (std::size_t i = 0; i < spelled.size(); ++i) {
    if (spelled[i] == '%') {
      path.push_back(static_cast<char>(upperHexValue(spelled[i + 1]) * 16 +
                                       upperHexValue(spelled[i + 2])));
      i += 2;
    } else {
      path.push_back(spelled[i]);
    }
  }
  return path;
}

template <typename Integer>
void appendInteger(std::string& out, Integer value) {
  char buffer[24];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// A JSON number that reads back to exactly value: the shortest form that does, with ".0"
// after a whole number so that it reads as a floating-point number (which keeps -0). A
// value with no JSON form is written as null, which no decoder accepts.
void appendDouble(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  char buffer[40];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  out.append(text);
  if (text.find_first_of(".e") == std::string_view::npos) out.append(".0");
}

// One entry in the record file's form: the members in the order of their names, "birth" and
// "url" only when known. path is the entry's path, or its spelling when spelled.
void appendEntry(std::string& out, const EntryIdentity& identity, Date added,
                 std::string_view path, bool spelled) {
  out.append("{\"added\":");
  appendDouble(out, added.secondsSince1970);
  if (identity.birthTime) {
    out.append(",\"birth\":[");
    appendInteger(out, identity.birthTime->seconds);
    out.push_back(',');
    appendInteger(out, identity.birthTime->nanoseconds);
    out.push_back(']');
  }
  out.append(",\"device\":");
  appendInteger(out, identity.device);
  out.append(",\"inode\":");
  appendInteger(out, identity.inode);
  if (!path.empty()) {
    out.append(",\"url\":\"file://");
    if (spelled) {
      out.append(path);
    } else {
      appendPercentEncodedPath(out, path);
    }
    out.push_back('"');
  }
  out.push_back('}');
}

// The record file's text for the entries that forEach(visit) visits, visit taking
// (identity, added, path), path as appendEntry takes it.
template <typename ForEach>
std::string recordText(std::size_t count, std::size_t pathBytes, bool spelled,
                       ForEach&& forEach) {
  std::string out;
  out.reserve(48 + count * 112 + (spelled ? pathBytes : pathBytes * 3 / 2));
  out.append("{\"entries\":[");
  bool first = true;
  forEach([&](const EntryIdentity& identity, Date added, std::string_view path) {
    if (!first) out.push_back(',');
    first = false;
    appendEntry(out, identity, added, path, spelled);
  });
  out.append("],\"version\":");
  appendInteger(out, kRecordVersion);
  out.append("}\n");
  return out;
}

// Appends the path of a file URL of the plain form the encoder writes ("file:///", then
// printable ASCII with well-formed escapes, no query or fragment) to out, as decodePath
// gives it; false (out then holds a partial path after its old end) for any other text, and
// for a path that decodePath refuses.
bool appendPlainFileURLPath(std::string_view url, std::string& out) {
  constexpr std::string_view kPrefix = "file://";
  if (!url.starts_with("file:///")) return false;
  const std::string_view encoded = url.substr(kPrefix.size());
  const std::size_t start = out.size();
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c <= 0x20 || c >= 0x7F || c == '?' || c == '#') return false;
    if (c != '%') {
      // The run of plain characters that starts here, in one piece.
      std::size_t end = i + 1;
      while (end < encoded.size() && encoded[end] > 0x20 && encoded[end] < 0x7F &&
             encoded[end] != '%' && encoded[end] != '?' && encoded[end] != '#') {
        ++end;
      }
      out.append(encoded.data() + i, end - i);
      i = end - 1;
      continue;
    }
    if (i + 2 >= encoded.size()) return false;
    const auto hex = [](char h) {
      if (h >= '0' && h <= '9') return h - '0';
      if (h >= 'a' && h <= 'f') return h - 'a' + 10;
      if (h >= 'A' && h <= 'F') return h - 'A' + 10;
      return -1;
    };
    const int high = hex(encoded[i + 1]), low = hex(encoded[i + 2]);
    if (high < 0 || low < 0) return false;
    const char byte = static_cast<char>(high * 16 + low);
    if (byte == '\0') return false;
    out.push_back(byte);
    i += 2;
  }
  // A folder's URL may end with "/", its path not; a path ending with "/" after that (the
  // root, or "//") is refused.
  if (out.size() - start > 1 && out.back() == '/') out.pop_back();
  return !(out.size() > start && out.back() == '/');
}

// Reads the record in the form the encoder writes (keys in its order, plain strings and
// numbers) without building a document, calling sink(identity, added, path) for each entry
// in file order; path is "" when the entry has none, and valid only during the call. The
// entries are those the document decoder gives. False for any other text, which then goes to
// the document decoder; the sink may have been called for some entries by then.
template <typename Sink>
bool scanPlainRecord(std::string_view text, Sink&& sink) {
  JsonScan scan(text);
  if (!scan.take('{') || !scan.takeKey("entries") || !scan.take('[')) return false;
  std::string path;  // one buffer for every entry's path
  if (!scan.take(']')) {
    do {
      if (!scan.take('{') || !scan.takeKey("added")) return false;
      const std::optional<double> added = scan.number();
      if (!added || !std::isfinite(*added) || !scan.take(',')) return false;
      EntryIdentity identity;
      if (scan.peek('"') && scan.takeKey("birth")) {
        if (!scan.take('[')) return false;
        const std::optional<std::int64_t> seconds = scan.signedInteger();
        if (!seconds || !scan.take(',')) return false;
        const std::optional<std::uint64_t> nanoseconds = scan.unsignedInteger();
        if (!nanoseconds || *nanoseconds >= 1'000'000'000 || !scan.take(']') ||
            !scan.take(',')) {
          return false;
        }
        identity.birthTime = FileTimestamp{*seconds, static_cast<std::uint32_t>(*nanoseconds)};
      }
      if (!scan.takeKey("device")) return false;
      const std::optional<std::uint64_t> device = scan.unsignedInteger();
      if (!device || !scan.take(',') || !scan.takeKey("inode")) return false;
      const std::optional<std::uint64_t> inode = scan.unsignedInteger();
      if (!inode) return false;
      identity.device = *device;
      identity.inode = *inode;
      path.clear();
      if (scan.take(',')) {
        if (!scan.takeKey("url")) return false;
        const std::optional<std::string_view> url = scan.plainString();
        if (!url || !appendPlainFileURLPath(*url, path)) return false;
      }
      if (!scan.take('}')) return false;
      sink(identity, Date{*added}, std::string_view(path));
    } while (scan.take(','));
    if (!scan.take(']')) return false;
  }
  if (!scan.take(',') || !scan.takeKey("version")) return false;
  const std::optional<std::uint64_t> version = scan.unsignedInteger();
  return version && (*version == kRecordVersion || *version == kFirstRecordVersion) &&
         scan.take('}') && scan.atEnd();
}

// A forward reader of exactly the text recordText writes: the characters the writer puts
// between values are compared as they stand, numbers are taken only in the forms the writer
// gives them, and a path only in the spelling of appendPercentEncodedPath. Every value it
// gives is the value the document decoder gives for the same text; for any other form it answers false, and
// the caller hands the text to a more general reader.
class WrittenForm {
 public:
  explicit WrittenForm(std::string_view text)
      : begin_(text.data()), at_(text.data()), end_(text.data() + text.size()) {}

  // Consumes literal if it comes next.
  bool take(std::string_view literal) {
    if (static_cast<std::size_t>(end_ - at_) < literal.size() ||
        std::memcmp(at_, literal.data(), literal.size()) != 0) {
      return false;
    }
    at_ += literal.size();
    return true;
  }
  bool atEnd() const { return at_ == end_; }

  // A JSON integer without a sign that fits 64 bits (what the document keeps as unsigned).
  bool unsignedInteger(std::uint64_t& value) {
    return wholeNumberAt(at_) && converted(value);
  }
  // A JSON integer that fits a signed 64-bit integer.
  bool signedInteger(std::int64_t& value) {
    return wholeNumberAt(at_ != end_ && *at_ == '-' ? at_ + 1 : at_) && converted(value);
  }
  // A JSON number with a fraction or an exponent (the writer gives every date one, so that it
  // reads as floating point), correctly rounded; false for one out of a double's range.
  bool fraction(double& value) {
    const char* i = at_;
    if (i != end_ && *i == '-') ++i;
    if (!isDigit(i)) return false;
    i = *i == '0' ? i + 1 : digitsFrom(i);
    bool whole = true;
    if (i != end_ && *i == '.') {
      if (!isDigit(i + 1)) return false;
      i = digitsFrom(i + 1);
      whole = false;
    }
    if (i != end_ && (*i == 'e' || *i == 'E')) {
      ++i;
      if (i != end_ && (*i == '+' || *i == '-')) ++i;
      if (!isDigit(i)) return false;
      i = digitsFrom(i);
      whole = false;
    }
    if (whole) return false;
    const std::from_chars_result result =
        std::from_chars(at_, i, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != i) return false;
    at_ = i;
    return true;
  }
  // A path as appendPercentEncodedPath spells it, then the closing quote: an absolute path
  // without a final "/", its kept characters as they stand and every other byte (never NUL) as "%XY"
  // with upper-case hex digits. Gives where the spelling starts in the text and its size.
  bool spelledPath(std::size_t& start, std::size_t& size) {
    const char* const first = at_;
    if (at_ == end_ || *at_ != '/') return false;
    const char* i = at_;
    for (;;) {
      // Runs of kept characters, eight at a time.
      while (end_ - i >= 8 && keptAll8(i)) i += 8;
      if (i == end_) return false;
      const auto c = static_cast<unsigned char>(*i);
      if (kKeptInFileURLPath[c]) {
        ++i;
        continue;
      }
      if (c == '"') break;
      if (c != '%' || end_ - i < 3) return false;
      const int high = upperHexValue(i[1]);
      const int low = upperHexValue(i[2]);
      if (high < 0 || low < 0) return false;
      const auto byte = static_cast<unsigned char>(high * 16 + low);
      if (byte == 0 || kKeptInFileURLPath[byte]) return false;
      i += 3;
    }
    if (i[-1] == '/') return false;
    start = static_cast<std::size_t>(first - begin_);
    size = static_cast<std::size_t>(i - first);
    at_ = i + 1;
    return true;
  }

 private:
  static bool keptAll8(const char* i) {
    const auto kept = [i](int k) { return kKeptInFileURLPath[static_cast<unsigned char>(i[k])]; };
    return kept(0) & kept(1) & kept(2) & kept(3) & kept(4) & kept(5) & kept(6) & kept(7);
  }
  bool isDigit(const char* i) const { return i < end_ && *i >= '0' && *i <= '9'; }
  const char* digitsFrom(const char* i) const {
    while (isDigit(i)) ++i;
    return i;
  }
  // Whether digits start at i without a leading zero (the JSON form of an integer).
  bool wholeNumberAt(const char* i) const {
    return isDigit(i) && !(*i == '0' && isDigit(i + 1));
  }
  template <typename Integer>
  bool converted(Integer& value) {
    const std::from_chars_result result = std::from_chars(at_, end_, value);
    if (result.ec != std::errc()) return false;
    at_ = result.ptr;
    return true;
  }

  const char* begin_;
  const char* at_;
  const char* end_;
};

// Reads the record in exactly the form recordText writes, calling sink(identity, added,
// pathStart, pathSize) for each entry in file order, the path given as the span of text that
// spells it (the spelling of appendPercentEncodedPath; size 0 when the entry has none). The
// entries are those the document decoder gives. False for any other text; the sink may have been called
// for some entries by then.
template <typename Sink>
bool readWrittenRecord(std::string_view text, Sink&& sink) {
  WrittenForm form(text);
  if (!form.take("{\"entries\":[")) return false;
  if (!form.take("]")) {
    do {
      double added = 0;
      if (!form.take("{\"added\":") || !form.fraction(added) || !std::isfinite(added)) {
        return false;
      }
      EntryIdentity identity;
      if (form.take(",\"birth\":[")) {
        std::int64_t seconds = 0;
        std::uint64_t nanoseconds = 0;
        if (!form.signedInteger(seconds) || !form.take(",") || !form.unsignedInteger(nanoseconds) ||
            nanoseconds >= 1'000'000'000 || !form.take("]")) {
          return false;
        }
        identity.birthTime = FileTimestamp{seconds, static_cast<std::uint32_t>(nanoseconds)};
      }
      if (!form.take(",\"device\":") || !form.unsignedInteger(identity.device) ||
          !form.take(",\"inode\":") || !form.unsignedInteger(identity.inode)) {
        return false;
      }
      std::size_t pathStart = 0;
      std::size_t pathSize = 0;
      if (form.take(",\"url\":\"file://") && !form.spelledPath(pathStart, pathSize)) {
        return false;
      }
      if (!form.take("}")) return false;
      sink(identity, Date{added}, pathStart, pathSize);
    } while (form.take(","));
    if (!form.take("]")) return false;
  }
  static_assert(kRecordVersion == 2, "the written form names version 2");
  if (!form.take(",\"version\":2}")) return false;
  return form.atEnd() || (form.take("\n") && form.atEnd());
}

// The part of a hash of a path's spelling that the indexes use (its low bits), sixteen bytes
// at a time in two lanes, with every bit of the spelling mixed in.
std::uint32_t hashOfPath(std::string_view spelled) {
  constexpr std::uint64_t kOdd = 0x9e3779b97f4a7c15ULL;
  constexpr std::uint64_t kOtherOdd = 0xc2b2ae3d27d4eb4fULL;
  // Two independent lanes, so that the multiplications overlap.
  std::uint64_t h = spelled.size() * kOdd;
  std::uint64_t g = kOtherOdd;
  const auto fold = [](std::uint64_t& lane, std::uint64_t word, std::uint64_t odd) {
    lane = (lane ^ word) * odd;
    lane ^= lane >> 32;
  };
  const char* at = spelled.data();
  std::size_t left = spelled.size();
  for (; left >= 16; at += 16, left -= 16) {
    std::uint64_t words[2];
    std::memcpy(words, at, 16);
    fold(h, words[0], kOdd);
    fold(g, words[1], kOtherOdd);
  }
  if (left >= 8) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    fold(h, word, kOdd);
    at += 8;
    left -= 8;
  }
  if (left > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, left);
    fold(g, word, kOtherOdd);
  }
  h ^= g * kOdd;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return static_cast<std::uint32_t>(h);
}

// Calls step(number, hash) for each number in [0, count) in order, hash being hashOf(number),
// with index's slot for the hash of the number a few ahead already asked for: the look-ups of
// a whole load then wait for memory side by side instead of one after the other. REQUIRES:
// step does not make the index grow (reserve it first).
template <typename HashOf, typename Step>
void forEachPrefetched(const OpenIndex& index, std::uint32_t count, HashOf&& hashOf,
                       Step&& step) {
  constexpr std::uint32_t kAhead = 8;
  std::array<std::size_t, kAhead> ahead{};
  for (std::uint32_t number = 0; number < std::min(count, kAhead); ++number) {
    ahead[number] = hashOf(number);
    index.prefetch(ahead[number]);
  }
  for (std::uint32_t number = 0; number < count; ++number) {
    const std::size_t hash = ahead[number % kAhead];
    if (count - number > kAhead) {
      ahead[number % kAhead] = hashOf(number + kAhead);
      index.prefetch(ahead[number % kAhead]);
    }
    step(number, hash);
  }
}

}  // namespace

std::string encodeDateAddedRecord(const DateAddedEntries& entries) {
  std::size_t pathBytes = 0;
  for (const auto& [identity, recorded] : entries) pathBytes += recorded.path.size();
  return recordText(entries.size(), pathBytes, /*spelled=*/false, [&](const auto& visit) {
    for (const auto& [identity, recorded] : entries) {
      visit(identity, recorded.added, recorded.path);
    }
  });
}

std::optional<DateAddedEntries> decodeWrittenDateAddedRecord(std::string_view text) {
  DateAddedEntries entries;
  const bool written = readWrittenRecord(
      text, [&](const EntryIdentity& identity, Date added, std::size_t start, std::size_t size) {
        entries.insert_or_assign(identity,
                                 DateAddedEntry{added, pathOfSpelling(text.substr(start, size))});
      });
  if (!written) return std::nullopt;
  return entries;
}

std::optional<DateAddedEntries> decodeDateAddedRecord(std::string_view text) {
  if (std::optional<DateAddedEntries> written = decodeWrittenDateAddedRecord(text)) {
    return written;
  }
  // Filled in the same order and from the same empty start as the document decoder fills
  // its map, so that both iterate alike.
  DateAddedEntries entries;
  const bool plain =
      scanPlainRecord(text, [&](const EntryIdentity& identity, Date added, std::string_view path) {
        entries.insert_or_assign(identity, DateAddedEntry{added, std::string(path)});
      });
  if (plain) return entries;
  return decodeDateAddedRecordDocument(text);
}

namespace {

// Reads the record through a full JSON document, calling sink(identity, added, path) for each
// entry in file order; false (the sink may have been called for some entries) when the text
// is not a well-formed record.
template <typename Sink>
bool scanDocumentRecord(std::string_view text, Sink&& sink) {
  const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return false;
  const auto version = document.find("version");
  const auto list = document.find("entries");
  if (version == document.end() || !version->is_number_integer() ||
      (*version != kRecordVersion && *version != kFirstRecordVersion) ||
      list == document.end() || !list->is_array()) {
    return false;
  }
  for (const json& entry : *list) {
    if (!entry.is_object()) return false;
    const std::optional<EntryIdentity> identity = decodeIdentity(entry);
    const auto added = entry.find("added");
    if (!identity || added == entry.end() || !added->is_number()) return false;
    const double seconds = added->get<double>();
    if (!std::isfinite(seconds)) return false;
    const std::optional<std::string> path = decodePath(entry);
    if (!path) return false;
    sink(*identity, Date{seconds}, std::string_view(*path));
  }
  return true;
}

}  // namespace

std::optional<DateAddedEntries> decodeDateAddedRecordDocument(std::string_view text) {
  DateAddedEntries entries;
  const bool wellFormed =
      scanDocumentRecord(text, [&](const EntryIdentity& identity, Date added, std::string_view path) {
        entries.insert_or_assign(identity, DateAddedEntry{added, std::string(path)});
      });
  if (!wellFormed) return std::nullopt;
  return entries;
}

std::filesystem::path defaultDateAddedRecordFile(const char* stateHomeVariable,
                                                 const std::filesystem::path& home) {
  return xdgStateHome(stateHomeVariable, home) / "tessary" / "date-added.json";
}

DateAddedRecord::DateAddedRecord(std::filesystem::path file) : file_(std::move(file)) {
  const std::optional<std::string> text = readSmallRegularFile(file_, kMaxRecordBytes);
  if (text) load(*text);
}

void DateAddedRecord::loadEntry(const EntryIdentity& identity, Date added, std::size_t pathStart,
                                std::size_t pathSize, std::uint32_t pathHash) {
  const auto next = static_cast<std::uint32_t>(entries_.size());
  std::uint32_t number = byIdentity_.findOrInsert(
      EntryIdentityHash{}(identity), next,
      [&](std::uint32_t candidate) { return entries_[candidate].is(identity); });
  if (number == kNone) {
    number = next;
    entries_.emplace_back(identity, added, 0);
  }
  Entry& entry = entries_[number];
  entry.added = added;
  entry.pathStart = static_cast<std::uint32_t>(pathStart);
  entry.pathSize = static_cast<std::uint32_t>(pathSize);
  entry.pathHash = pathHash;
}

void DateAddedRecord::load(std::string_view text) {
  // Some 140 bytes of the file per entry as written, most of them its path.
  entries_.reserve(text.size() / 128 + 1);
  paths_.reserve(text.size() * 2 / 3);
  // The entries in file order as read, each path appended to paths_ (and hashed) while its
  // bytes are at hand; indexed (and merged) once all are there.
  const auto read = [this](const EntryIdentity& identity, Date added, std::string_view spelled) {
    if (paths_.size() + spelled.size() > kNone) return;  // past any file this reads
    Entry& entry = entries_.emplace_back(identity, added, 0);
    if (spelled.empty()) return;
    entry.pathStart = static_cast<std::uint32_t>(paths_.size());
    entry.pathSize = static_cast<std::uint32_t>(spelled.size());
    entry.pathHash = hashOfPath(spelled);
    paths_.append(spelled);
  };
  // The file as written holds each path in the record's own spelling, copied as it stands.
  const bool written = readWrittenRecord(
      text, [&](const EntryIdentity& identity, Date added, std::size_t start, std::size_t size) {
        read(identity, added, text.substr(start, size));
      });
  if (!written) {
    paths_.clear();
    entries_.clear();
    const auto readPath = [&](const EntryIdentity& identity, Date added, std::string_view path) {
      spelling_.clear();
      appendPercentEncodedPath(spelling_, path);
      read(identity, added, spelling_);
    };
    if (!scanPlainRecord(text, readPath)) {
      entries_.clear();
      paths_.clear();
      if (!scanDocumentRecord(text, readPath)) {
        entries_.clear();
        paths_.clear();
        dirty_ = true;  // replace the corrupt file with the next write
        return;
      }
    }
  }
  indexLoaded();
}

void DateAddedRecord::indexLoaded() {
  auto count = static_cast<std::uint32_t>(entries_.size());
  byIdentity_.reserve(count);
  bool twice = false;
  forEachPrefetched(
      byIdentity_, count,
      [&](std::uint32_t number) { return EntryIdentityHash{}(entries_[number].identity()); },
      [&](std::uint32_t number, std::size_t hash) {
        const Entry& entry = entries_[number];
        twice |= byIdentity_.findOrInsert(hash, number, [&](std::uint32_t earlier) {
                   const Entry& other = entries_[earlier];
                   return other.device == entry.device && other.inode == entry.inode &&
                          other.birthSeconds == entry.birthSeconds &&
                          other.birthNanoseconds == entry.birthNanoseconds;
                 }) != kNone;
      });
  if (twice) {
    // A hand-edited file: merged one entry at a time.
    std::vector<Entry> read = std::move(entries_);
    entries_.clear();
    byIdentity_.clear();
    byIdentity_.reserve(read.size());
    for (const Entry& entry : read) {
      loadEntry(entry.identity(), entry.added, entry.pathStart, entry.pathSize, entry.pathHash);
    }
    count = static_cast<std::uint32_t>(entries_.size());
  }
  // Only now is each path given its owner, so that a path given twice (a hand-edited file)
  // stays with the first entry read.
  byPath_.reserve(count);
  forEachPrefetched(
      byPath_, count, [&](std::uint32_t number) { return entries_[number].pathHash; },
      [&](std::uint32_t number, std::size_t hash) {
        Entry& entry = entries_[number];
        if (entry.pathSize == 0) return;
        const std::string_view spelled = pathOf(entry);
        const std::uint32_t owner = byPath_.findOrInsert(hash, number, [&](std::uint32_t other) {
          return pathOf(entries_[other]) == spelled;
        });
        if (owner != kNone) {
          entry.pathSize = 0;
        } else {
          livePathBytes_ += entry.pathSize;
        }
      });
}

std::uint32_t DateAddedRecord::find(const EntryIdentity& identity) const {
  // A pass asks for the entries in the order the folder lists them, which is the order they
  // were recorded in as a rule: the entry after the last one found is tried first.
  if (nextGuess_ < entries_.size() && entries_[nextGuess_].is(identity)) {
    return nextGuess_++;
  }
  const std::uint32_t number =
      byIdentity_.find(EntryIdentityHash{}(identity), [&](std::uint32_t candidate) {
        return entries_[candidate].is(identity);
      });
  if (number != kNone) nextGuess_ = number + 1;
  return number;
}

std::string_view DateAddedRecord::spell(std::string_view path) const {
  spelling_.clear();
  appendPercentEncodedPath(spelling_, path);
  return spelling_;
}

std::uint32_t DateAddedRecord::ownerOfSpelled(std::string_view spelled) const {
  return byPath_.find(hashOfPath(spelled),
                      [&](std::uint32_t number) { return pathOf(entries_[number]) == spelled; });
}

bool DateAddedRecord::isAt(const Entry& entry, std::string_view path) const {
  return spellsPath(pathOf(entry), path);
}

std::uint32_t DateAddedRecord::add(const EntryIdentity& identity, Date added) {
  const auto number = static_cast<std::uint32_t>(entries_.size());
  entries_.emplace_back(identity, added, openPass_);
  byIdentity_.insert(EntryIdentityHash{}(identity), number);
  return number;
}

Date DateAddedRecord::dateAdded(const EntryIdentity& identity, const std::string& path,
                                Date firstSeen) {
  const std::lock_guard lock(mutex_);
  std::uint32_t number = find(identity);
  if (number == kNone) {
    const Date added = replacedDate(path, identity, nullptr).value_or(firstSeen);
    number = add(identity, added);
    setPath(number, path);
    return added;
  }
  if (!isAt(entries_[number], path) && !isSecondLink(number)) {
    if (const std::optional<Date> replaced = replacedDate(path, identity, &entries_[number])) {
      entries_[number].added = *replaced;
    }
    setPath(number, path);
  }
  entries_[number].lastSeenPass = openPass_;
  return entries_[number].added;
}

void DateAddedRecord::finishPass() {
  {
    const std::lock_guard lock(mutex_);
    const bool allSeen = std::all_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
      return entry.lastSeenPass == openPass_;
    });
    if (!allSeen) {
      rebuild([&](const Entry& entry) { return entry.lastSeenPass == openPass_; });
      dirty_ = true;
    }
    ++openPass_;
  }
  writeIfChanged();
}

void DateAddedRecord::entryArrived(const std::string& path, Date when) {
  EntryIdentity identity;
  try {
    identity = statEntry(path).identity;
  } catch (const std::system_error&) {
    return;  // gone again before we looked
  }
  {
    const std::lock_guard lock(mutex_);
    // Seen in the open pass: an entry that arrives while a pass runs may have been listed
    // before it was there.
    std::uint32_t number = find(identity);
    Date added = when;
    if (number == kNone) {
      added = replacedDate(path, identity, nullptr).value_or(when);
      number = add(identity, added);
      dirty_ = true;
    } else if (!isAt(entries_[number], path)) {
      added = replacedDate(path, identity, &entries_[number]).value_or(when);
    }
    Entry& entry = entries_[number];
    if (entry.added != added) dirty_ = true;
    entry.added = added;
    entry.lastSeenPass = openPass_;
    if (!isAt(entry, path)) setPath(number, path);
  }
  writeIfChanged();
}

std::optional<Date> DateAddedRecord::replacedDate(std::string_view path,
                                                  const EntryIdentity& identity,
                                                  const Entry* recorded) const {
  const std::uint32_t owner = ownerOfSpelled(spell(path));
  if (owner == kNone || entries_[owner].is(identity)) return std::nullopt;
  // An entry that comes from another name takes over only when it left that name free (a
  // temporary file renamed over the original); from a name still taken, it is a swap of
  // names or a hard link, and from an unknown name there is no telling.
  if (recorded != nullptr &&
      (recorded->pathSize == 0 || !isFreeName(pathOfSpelling(pathOf(*recorded))))) {
    return std::nullopt;
  }
  return entries_[owner].added;
}

bool DateAddedRecord::isSecondLink(std::uint32_t number) const {
  const Entry& entry = entries_[number];
  if (entry.lastSeenPass != openPass_ || entry.pathSize == 0) return false;
  try {
    return entry.is(statEntry(pathOfSpelling(pathOf(entry))).identity);
  } catch (const std::system_error&) {
    return false;
  }
}

void DateAddedRecord::dropPath(std::uint32_t number) {
  Entry& entry = entries_[number];
  if (entry.pathSize == 0) return;
  byPath_.erase(entry.pathHash, number);
  livePathBytes_ -= entry.pathSize;
  entry.pathSize = 0;
}

void DateAddedRecord::setPath(std::uint32_t number, std::string_view path) {
  dropPath(number);
  const std::string_view spelled = spell(path);
  const std::uint32_t hash = hashOfPath(spelled);
  if (const std::uint32_t owner = byPath_.find(hash, [&](std::uint32_t other) {
        return pathOf(entries_[other]) == spelled;
      });
      owner != kNone) {
    dropPath(owner);
  }
  // The block holds every path given since it was last compacted; once most of it is paths
  // no entry has any more, it is compacted.
  if (paths_.size() + spelled.size() > kNone ||
      paths_.size() > 2 * livePathBytes_ + (std::size_t{64} << 10)) {
    rebuild([](const Entry&) { return true; });
  }
  Entry& entry = entries_[number];
  entry.pathStart = static_cast<std::uint32_t>(paths_.size());
  entry.pathSize = static_cast<std::uint32_t>(spelled.size());
  entry.pathHash = hash;
  paths_.append(spelled);
  byPath_.insert(hash, number);
  livePathBytes_ += spelled.size();
  dirty_ = true;
}

template <typename Keep>
void DateAddedRecord::rebuild(Keep&& keep) {
  std::vector<Entry> entries;
  std::string paths;
  entries.reserve(entries_.size());
  paths.reserve(livePathBytes_);
  byIdentity_.clear();
  byPath_.clear();
  for (const Entry& entry : entries_) {
    if (!keep(entry)) continue;
    const auto number = static_cast<std::uint32_t>(entries.size());
    Entry& kept = entries.emplace_back(entry);
    kept.pathStart = static_cast<std::uint32_t>(paths.size());
    paths.append(pathOf(entry));
    byIdentity_.insert(EntryIdentityHash{}(entry.identity()), number);
    if (kept.pathSize != 0) byPath_.insert(kept.pathHash, number);
  }
  entries_ = std::move(entries);
  paths_ = std::move(paths);
  nextGuess_ = 0;
  livePathBytes_ = paths_.size();
}

std::optional<Date> DateAddedRecord::recordedDate(const EntryIdentity& identity) const {
  const std::lock_guard lock(mutex_);
  const std::uint32_t number = find(identity);
  if (number == kNone) return std::nullopt;
  return entries_[number].added;
}

DateAddedEntries DateAddedRecord::entries() const {
  const std::lock_guard lock(mutex_);
  DateAddedEntries entries;
  entries.reserve(entries_.size());
  for (const Entry& entry : entries_) {
    entries.emplace(entry.identity(), DateAddedEntry{entry.added, pathOfSpelling(pathOf(entry))});
  }
  return entries;
}

std::size_t DateAddedRecord::size() const {
  const std::lock_guard lock(mutex_);
  return entries_.size();
}

void DateAddedRecord::writeIfChanged() {
  const std::lock_guard writeLock(writeMutex_);
  std::string text;
  {
    const std::lock_guard lock(mutex_);
    if (!dirty_) return;
    text = recordText(entries_.size(), livePathBytes_, /*spelled=*/true, [&](const auto& visit) {
      for (const Entry& entry : entries_) visit(entry.identity(), entry.added, pathOf(entry));
    });
    dirty_ = false;
  }
  if (!replaceFileAtomically(file_, text)) {
    const std::lock_guard lock(mutex_);
    dirty_ = true;
  }
}

}  // namespace tessary
