// Encoding and parsing of bookmark bytes; see bookmark_record.h.
#include "persistence/bookmark_record.h"

#include <string_view>

namespace tessary {
namespace {

constexpr std::string_view kMagic = "TSBK";
constexpr std::uint8_t kVersionWithoutDirectoryFlag = 1;
constexpr std::uint8_t kVersion = 2;
constexpr std::uint8_t kHasBirthTime = 0x01;
constexpr std::uint8_t kIsDirectoryURL = 0x02;  // version 2 only
constexpr std::uint32_t kNanosecondsPerSecond = 1'000'000'000;

// Appends the low size bytes, lowest first: 0x0102 with size 4 gives 02 01 00 00. Higher bytes are
// dropped, so the value must fit.
void putUnsigned(Bytes& out, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads fixed-size fields off the front of the bytes; any read past the end fails.
class Reader {
 public:
  explicit Reader(const Bytes& bytes) : bytes_(bytes) {}

  std::optional<std::uint64_t> unsignedOf(int size) {
    // offset_ never passes the end, so this subtraction cannot wrap, whereas adding a large size
    // to offset_ could. A failed read leaves offset_ where it was.
    if (bytes_.size() - offset_ < static_cast<std::size_t>(size)) return std::nullopt;
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
      value |= static_cast<std::uint64_t>(bytes_[offset_ + static_cast<std::size_t>(i)]) << (8 * i);
    }
    offset_ += static_cast<std::size_t>(size);
    return value;
  }
  std::optional<std::string> text(std::size_t size) {
    if (bytes_.size() - offset_ < size) return std::nullopt;
    std::string value(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_),
                      bytes_.begin() + static_cast<std::ptrdiff_t>(offset_ + size));
    offset_ += size;
    return value;
  }
  bool atEnd() const { return offset_ == bytes_.size(); }

 private:
  // Held by reference: the bytes must outlive the reader.
  const Bytes& bytes_;
  std::size_t offset_ = 0;
};

}  // namespace

bool isSameItem(const FileIdentity& a, const FileIdentity& b) {
  if (a.deviceMajor != b.deviceMajor || a.deviceMinor != b.deviceMinor || a.inode != b.inode) {
    return false;
  }
  // A missing birth time decides nothing, so the relation is not transitive: an identity without
  // one matches two others whose birth times differ.
  return !a.birthTime || !b.birthTime || *a.birthTime == *b.birthTime;
}

Bytes encodeBookmark(const BookmarkRecord& record) {
  Bytes out(kMagic.begin(), kMagic.end());
  // The version follows whether directoryURL is set, not its value: false gives version 2 with bit
  // 1 clear, unset gives version 1.
  out.push_back(record.directoryURL ? kVersion : kVersionWithoutDirectoryFlag);
  const FileIdentity& id = record.identity;
  std::uint8_t flags = id.birthTime ? kHasBirthTime : 0;
  if (record.directoryURL.value_or(false)) flags |= kIsDirectoryURL;
  out.push_back(flags);
  putUnsigned(out, id.deviceMajor, 4);
  putUnsigned(out, id.deviceMinor, 4);
  putUnsigned(out, id.inode, 8);
  if (id.birthTime) {
    // Negative seconds go out as two's complement, -1 as eight 0xFF bytes, and parseBookmark casts
    // them back.
    putUnsigned(out, static_cast<std::uint64_t>(id.birthTime->seconds), 8);
    putUnsigned(out, id.birthTime->nanoseconds, 4);
  }
  putUnsigned(out, record.path.size(), 4);
  out.insert(out.end(), record.path.begin(), record.path.end());
  return out;
}

std::optional<BookmarkRecord> parseBookmark(const Bytes& bytes) {
  Reader reader(bytes);
  // An empty optional equals no value, so input too short for the magic, or below for the version,
  // is refused by the same comparison.
  if (reader.text(kMagic.size()) != kMagic) return std::nullopt;
  const std::optional<std::uint64_t> version = reader.unsignedOf(1);
  if (version != kVersion && version != kVersionWithoutDirectoryFlag) return std::nullopt;
  // Bit 1 has a meaning only in version 2; a version 1 record with it set is refused as having an
  // unknown flag.
  const std::uint64_t knownFlags =
      version == kVersion ? kHasBirthTime | kIsDirectoryURL : kHasBirthTime;
  const std::optional<std::uint64_t> flags = reader.unsignedOf(1);
  if (!flags || (*flags & ~knownFlags) != 0) return std::nullopt;

  const auto major = reader.unsignedOf(4);
  const auto minor = reader.unsignedOf(4);
  const auto inode = reader.unsignedOf(8);
  if (!major || !minor || !inode) return std::nullopt;
  BookmarkRecord record;
  record.identity.deviceMajor = static_cast<std::uint32_t>(*major);
  record.identity.deviceMinor = static_cast<std::uint32_t>(*minor);
  record.identity.inode = *inode;
  // Left unset for version 1, so encoding the parsed record writes version 1 again.
  if (version == kVersion) record.directoryURL = (*flags & kIsDirectoryURL) != 0;
  if ((*flags & kHasBirthTime) != 0) {
    const auto seconds = reader.unsignedOf(8);
    const auto nanoseconds = reader.unsignedOf(4);
    if (!seconds || !nanoseconds || *nanoseconds >= kNanosecondsPerSecond) return std::nullopt;
    record.identity.birthTime =
        BirthTime{static_cast<std::int64_t>(*seconds), static_cast<std::uint32_t>(*nanoseconds)};
  }

  const auto length = reader.unsignedOf(4);
  // Checked before any text is copied. Refusing 0 also guarantees that the path has a first
  // character to test below.
  if (!length || *length == 0 || *length > kMaxBookmarkPath) return std::nullopt;
  std::optional<std::string> path = reader.text(static_cast<std::size_t>(*length));
  // The missing path must be tested first, as the other tests dereference it. Bytes left after the
  // path make the whole record malformed.
  if (!path || (*path)[0] != '/' || path->find('\0') != std::string::npos || !reader.atEnd()) {
    return std::nullopt;
  }
  record.path = std::move(*path);
  return record;
}

}  // namespace tessary
