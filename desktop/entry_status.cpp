#include "desktop/entry_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <system_error>

#include "base/system_error.h"

namespace tessary {
namespace {

// The one key set of every request, fixed for the life of the process. The device number is
// always filled in.
constexpr unsigned kStatusMask =
    STATX_TYPE | STATX_INO | STATX_CTIME | STATX_BTIME | STATX_MTIME | STATX_SIZE;

Date dateOf(const struct statx_timestamp& time) {
  return Date{static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9};
}

}  // namespace

std::size_t EntryIdentityHash::operator()(const EntryIdentity& identity) const noexcept {
  // Every field folded in with an odd multiplier, then the bits mixed (the finalizer of
  // MurmurHash3) so that the low bits, which pick a table's bucket, depend on all of them:
  // inode numbers of one folder are close together, birth times nearly equal.
  const auto mixed = [](std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
  };
  std::uint64_t h = identity.inode * 0x9e3779b97f4a7c15ULL;
  h = (h ^ identity.device) * 0xbf58476d1ce4e5b9ULL;
  if (identity.birthTime) {
    h = (h ^ static_cast<std::uint64_t>(identity.birthTime->seconds)) * 0x94d049bb133111ebULL;
    h ^= identity.birthTime->nanoseconds;
  }
  return static_cast<std::size_t>(mixed(h));
}

EntryStatus statEntry(const std::string& path) {
  // A NUL inside the path would silently name a different file.
  if (path.find('\0') != std::string::npos) {
    throwSystemError(EINVAL);
  }
  return statEntryAt(AT_FDCWD, path.c_str());
}

EntryStatus statEntryAt(int folderFd, const char* name) {
  struct statx status {};
  if (::statx(folderFd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, kStatusMask,
              &status) != 0) {
    throwSystemError(errno);
  }
  EntryStatus entry;
  entry.identity.device = makedev(status.stx_dev_major, status.stx_dev_minor);
  entry.identity.inode = status.stx_ino;
  if ((status.stx_mask & STATX_BTIME) != 0) {
    entry.identity.birthTime = FileTimestamp{status.stx_btime.tv_sec, status.stx_btime.tv_nsec};
    entry.birthTime = dateOf(status.stx_btime);
  }
  entry.statusChange = dateOf(status.stx_ctime);
  entry.modification = dateOf(status.stx_mtime);
  entry.size = status.stx_size;
  entry.isDirectory = (status.stx_mask & STATX_TYPE) != 0 && S_ISDIR(status.stx_mode);
  return entry;
}

}  // namespace tessary
