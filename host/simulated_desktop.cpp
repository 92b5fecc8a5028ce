// The simulated desktop: listing the Desktop folder and the volume roots, and reading and
// replacing the JSON state file. Calling thread.
#include "host/simulated_desktop.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <utility>

#include "core/desktop_model.h"
#include "core/utc_timestamp.h"
#include "base/file_descriptor.h"
#include "desktop/hidden_entries.h"
#include "desktop/json_scan.h"
#include "base/small_file.h"

namespace tessary::host {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The one place where errno becomes an error value.
std::system_error posixError(int error, const std::string& what, const fs::path& path) {
  return std::system_error(error, std::generic_category(), what + " " + path.string());
}

// Removes a temporary file unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  void keep() { path_.clear(); }

 private:
  std::string path_;
};

// Far above any real state file; a larger file is not read.
constexpr std::size_t kMaxStateFileBytes = std::size_t{64} << 20;

// The whole file, or nothing when it does not exist. A file that is there but cannot be read
// as a small regular file (no permission, a FIFO or device, too large) is an error, and the
// file stays where it is: neither moved aside nor replaced.
std::optional<std::string> readFile(const fs::path& path) {
  int error = 0;
  std::optional<std::string> contents = readSmallRegularFile(path, kMaxStateFileBytes, error);
  if (contents || error == ENOENT) return contents;
  throw posixError(error, "cannot read", path);
}

void writeFileAtomically(const fs::path& path, std::string_view contents) {
  fs::create_directories(path.parent_path());
  std::string temporary = path.string() + ".tmp-XXXXXX";
  FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) throw posixError(errno, "cannot create", temporary);
  TemporaryFile guard(temporary);
  std::size_t written = 0;
  while (written < contents.size()) {
    const ssize_t n = ::write(fd.get(), contents.data() + written, contents.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw posixError(errno, "cannot write", temporary);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) throw posixError(errno, "cannot sync", temporary);
  if (!fd.close()) throw posixError(errno, "cannot close", temporary);
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    throw posixError(errno, "cannot replace", path);
  }
  guard.keep();
  // The rename is in place; syncing the folder only makes it durable sooner.
  FileDescriptor folder(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
}

// Renames a state file that cannot be read aside, never over an earlier one.
void moveAside(const fs::path& path) {
  const std::string base = path.string() + ".corrupt-" + utcTimestamp();
  std::string target = base;
  for (int n = 1; fs::exists(fs::symlink_status(target)); ++n) {
    target = base + "-" + std::to_string(n);
  }
  fs::rename(path, target);
}

bool isValidUTF8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t scalar = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2;
      scalar = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      scalar = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      scalar = c & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      scalar = (scalar << 6) | (next & 0x3F);
    }
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (scalar < kSmallest[length] || scalar > 0x10FFFF ||
        (scalar >= 0xD800 && scalar <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

void appendHex(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (const unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xF]);
  }
}

std::string toHex(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  appendHex(out, bytes);
  return out;
}

// The bytes of lower-case hexadecimal text, in out; false when it is not such text.
bool decodeHex(std::string_view hex, std::string& out) {
  if (hex.size() % 2 != 0) return false;
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  out.clear();
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    out.push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

json rectJson(const Rect& rect) {
  return {{"x", rect.origin.x}, {"y", rect.origin.y},
          {"width", rect.size.width}, {"height", rect.size.height}};
}

// Thrown inside parsing only: the file is not in the state form.
struct NotAState {};

// The path of a positions entry; path holds the decoded bytes of a "pathHex".
std::string_view pathFrom(const json& entry, std::string& bytes) {
  const auto text = entry.find("path");
  if (text != entry.end() && text->is_string()) return text->get_ref<const std::string&>();
  const auto hex = entry.find("pathHex");
  if (hex != entry.end() && hex->is_string() &&
      decodeHex(hex->get_ref<const std::string&>(), bytes)) {
    return bytes;
  }
  throw NotAState{};
}

double finiteNumber(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number()) throw NotAState{};
  const double value = found->get<double>();
  if (!std::isfinite(value)) throw NotAState{};
  return value;
}

Rect rectFrom(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_object()) throw NotAState{};
  return {{finiteNumber(*found, "x"), finiteNumber(*found, "y")},
          {finiteNumber(*found, "width"), finiteNumber(*found, "height")}};
}

// The point of one rect of the written form: its keys in the writer's order.
std::optional<Rect> plainRect(JsonScan& scan) {
  double values[4] = {0, 0, 0, 0};  // height, width, x, y
  static constexpr std::string_view kKeys[4] = {"height", "width", "x", "y"};
  if (!scan.take('{')) return std::nullopt;
  for (int i = 0; i < 4; ++i) {
    if ((i > 0 && !scan.take(',')) || !scan.takeKey(kKeys[i])) return std::nullopt;
    const std::optional<double> value = scan.number();
    if (!value || !std::isfinite(*value)) return std::nullopt;
    values[i] = *value;
  }
  if (!scan.take('}')) return std::nullopt;
  return Rect{{values[2], values[3]}, {values[1], values[0]}};
}

}  // namespace

std::optional<SimulatedDesktop::State> SimulatedDesktop::readPlainState(std::string_view text) {
  JsonScan scan(text);
  if (!scan.take('{') || !scan.takeKey("positions") || !scan.take('[')) return std::nullopt;
  State state;
  // No key is longer than the text, and each entry takes at least 24 bytes of it.
  StoredPoints::Builder points;
  points.reserve(text.size() / 24 + 1, text.size());
  std::string bytes;  // a path written in hexadecimal, decoded
  if (!scan.take(']')) {
    do {
      if (!scan.take('{')) return std::nullopt;
      std::string_view path;
      if (scan.takeKey("path")) {
        const std::optional<std::string_view> text = scan.plainString();
        if (!text) return std::nullopt;
        path = *text;
      } else if (scan.takeKey("pathHex")) {
        const std::optional<std::string_view> hex = scan.plainString();
        if (!hex || !decodeHex(*hex, bytes)) return std::nullopt;
        path = bytes;
      } else {
        return std::nullopt;
      }
      if (!scan.take(',') || !scan.takeKey("x")) return std::nullopt;
      const std::optional<double> x = scan.number();
      if (!x || !std::isfinite(*x) || !scan.take(',') || !scan.takeKey("y")) return std::nullopt;
      const std::optional<double> y = scan.number();
      if (!y || !std::isfinite(*y) || !scan.take('}')) return std::nullopt;
      // A repeated key replaces the point, as in the document reader.
      points.add(itemKey(path), Point{*x, *y});
    } while (scan.take(','));
    if (!scan.take(']')) return std::nullopt;
  }
  state.positions = points.finish();
  if (!scan.take(',') || !scan.takeKey("screens") || !scan.take('[')) return std::nullopt;
  if (!scan.take(']')) {
    do {
      if (!scan.take('{') || !scan.takeKey("frame")) return std::nullopt;
      const std::optional<Rect> frame = plainRect(scan);
      if (!frame || !scan.take(',') || !scan.takeKey("visibleFrame")) return std::nullopt;
      const std::optional<Rect> visibleFrame = plainRect(scan);
      if (!visibleFrame || !scan.take('}')) return std::nullopt;
      state.screens.push_back({*frame, *visibleFrame});
    } while (scan.take(','));
    if (!scan.take(']')) return std::nullopt;
  }
  if (!scan.take('}') || !scan.atEnd()) return std::nullopt;
  return state;
}

namespace {

bool earlier(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool same(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A folder opened for one operation: its descriptor, and the directory stream over that same
// descriptor once the folder is read. Closed once, when the value goes.
class OpenFolder {
 public:
  explicit OpenFolder(const char* path)
      : fd_(::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~OpenFolder() {
    if (stream_ != nullptr) {
      ::closedir(stream_);
    } else if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  // Negative when the folder cannot be opened (errno says why).
  int fd() const { return fd_; }
  // The stream reading the folder from its start; null when there is none (errno says why).
  // REQUIRES: fd() >= 0; called once.
  DIR* stream() {
    stream_ = ::fdopendir(fd_);
    return stream_;
  }

 private:
  int fd_;
  DIR* stream_ = nullptr;
};

[[noreturn]] void throwListingError(const fs::path& path, int error) {
  throw fs::filesystem_error("cannot list", path, std::error_code(error, std::generic_category()));
}

}  // namespace

// The entries of one folder as one readdir pass saw them, sorted by name (bytewise), the names
// starting with "." left out, each with its type (DT_DIR, DT_REG, DT_LNK, ...), and the
// folder's identity and change stamps at the end of the pass, with the time the pass began.
// Nothing here depends on anything outside the folder's own entries.
struct ListedFolder {
  struct Entry {
    std::uint32_t offset = 0;  // of the name in names
    std::uint32_t length = 0;
    unsigned char type = DT_UNKNOWN;
  };
  std::string names;
  std::vector<Entry> entries;
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{}, changed{};
  timespec readStart{};

  std::string_view nameOf(const Entry& entry) const {
    return std::string_view(names).substr(entry.offset, entry.length);
  }

  // Whether the folder whose status is now is provably as it was when read: the same folder,
  // its stamps unchanged, and those stamps from a clock tick before the pass began (a change
  // within the tick of the pass could leave them equal).
  bool unchangedAt(const struct stat& now) const {
    return now.st_dev == device && now.st_ino == inode && same(now.st_mtim, modified) &&
           same(now.st_ctim, changed) && earlier(modified, readStart) &&
           earlier(changed, readStart);
  }

  // Reads the folder through its stream; only the folders among its entries when onlyFolders.
  // Throws std::filesystem::filesystem_error (path names the folder) when the pass fails.
  static ListedFolder read(OpenFolder& folder, const fs::path& path, bool onlyFolders,
                           const timespec& readStart) {
    DIR* stream = folder.stream();
    if (stream == nullptr) throwListingError(path, errno);
    ListedFolder out;
    out.readStart = readStart;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(stream);
      if (entry == nullptr) {
        if (errno != 0) throwListingError(path, errno);
        break;
      }
      const std::string_view name = entry->d_name;
      if (name.starts_with('.')) continue;  // ".", ".." and every hidden name
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat status {};
        if (::fstatat(folder.fd(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
          type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
        }
      }
      if (onlyFolders && type != DT_DIR) continue;
      if (name.size() > UINT32_MAX - out.names.size()) throwListingError(path, EOVERFLOW);
      out.entries.push_back({static_cast<std::uint32_t>(out.names.size()),
                             static_cast<std::uint32_t>(name.size()), type});
      out.names.append(name);
    }
    struct stat status {};
    if (::fstat(folder.fd(), &status) != 0) throwListingError(path, errno);
    out.device = status.st_dev;
    out.inode = status.st_ino;
    out.modified = status.st_mtim;
    out.changed = status.st_ctim;
    out.sortByName();
    return out;
  }

 private:
  // The first 16 bytes of a name as two big-endian numbers, zeros after its end: as no name
  // holds a NUL, two names whose keys differ are in the order of their keys.
  std::pair<std::uint64_t, std::uint64_t> sortKeyOf(const Entry& entry) const {
    const std::string_view name = nameOf(entry);
    std::uint64_t words[2] = {0, 0};
    for (std::size_t i = 0; i < 16 && i < name.size(); ++i) {
      words[i / 8] |= std::uint64_t{static_cast<unsigned char>(name[i])} << (56 - 8 * (i % 8));
    }
    return {words[0], words[1]};
  }

  void sortByName() {
    struct Sorted {
      std::pair<std::uint64_t, std::uint64_t> key;
      Entry entry;
    };
    std::vector<Sorted> order;
    order.reserve(entries.size());
    for (const Entry& entry : entries) order.push_back({sortKeyOf(entry), entry});
    // The names of one folder are distinct: the name alone decides the order, as a rule by
    // its first 16 bytes.
    std::sort(order.begin(), order.end(), [&](const Sorted& a, const Sorted& b) {
      if (a.key != b.key) return a.key < b.key;
      return nameOf(a.entry) < nameOf(b.entry);
    });
    for (std::size_t i = 0; i < order.size(); ++i) entries[i] = order[i].entry;
  }
};

// What a listing is for: whether the items are looked up by key afterwards, and whether it
// finds out for each symbolic link whether what it points to exists (every other entry that
// is listed exists).
struct ListingUse {
  bool lookups = false;
  bool linkTargets = false;
};

// The desktop's items from the entries of each folder it shows: the visible entries of the
// Desktop folder, then the visible folders (not links to them) under each volume root. What
// depends on more than a folder's entries is found out afresh: which names the folder's
// ".hidden" file hides, and whether a link's target exists (only when the use asks for it).
// The items of each folder are in name order; the names live in one buffer. A value of one
// operation, calling thread.
class ItemListing {
 public:
  // The Desktop folder's entries come read already (desktopFd is open on it now); each volume
  // root is read here. Throws std::filesystem::filesystem_error when a volume root that
  // exists cannot be listed; one that does not exist holds no disks.
  ItemListing(const ListedFolder& desktopEntries, int desktopFd, const fs::path& desktopFolder,
              const std::vector<fs::path>& volumeRoots, ListingUse use) {
    add(desktopEntries, desktopFd, desktopFolder, use);
    for (const fs::path& root : volumeRoots) {
      timespec start{};
      ::clock_gettime(CLOCK_REALTIME_COARSE, &start);
      OpenFolder folder(root.c_str());
      if (folder.fd() < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
          addEmpty(root);
          continue;
        }
        throwListingError(root, error);
      }
      add(ListedFolder::read(folder, root, true, start), folder.fd(), root, use);
    }
    if (use.lookups) index();
  }

  // The item paths: each folder's sorted by name, folders with a final "/"; only the items
  // that exist when onlyExisting (REQUIRES: listed with linkTargets then).
  std::vector<std::string> paths(bool onlyExisting) const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    forEachInOrder(onlyExisting, [&](const Folder& folder, std::uint32_t e) {
      const std::string_view name = nameOf(e);
      std::string path;
      path.reserve(folder.prefix.size() + name.size() + 1);
      path.append(folder.prefix).append(name);
      if (entries_[e].isFolder) path.push_back('/');
      out.push_back(std::move(path));
    });
    return out;
  }

  // paths() in one text, separator between two paths.
  std::string text(bool onlyExisting, char separator) const {
    std::size_t length = names_.size() + 2 * entries_.size();
    for (const Folder& folder : folders_) length += folder.prefix.size() * (folder.end - folder.begin);
    std::string out;
    out.reserve(length);
    bool first = true;
    forEachInOrder(onlyExisting, [&](const Folder& folder, std::uint32_t e) {
      if (!first) out.push_back(separator);
      first = false;
      out.append(folder.prefix).append(nameOf(e));
      if (entries_[e].isFolder) out.push_back('/');
    });
    return out;
  }

  // The number of items; each has an index below it, in the order of paths(false).
  std::size_t size() const { return entries_.size(); }
  // Whether the item exists (a link whose target is gone does not). REQUIRES: listed with
  // linkTargets for a true answer about a link.
  bool exists(std::uint32_t item) const { return entries_[item].exists; }

  // The index of the item that key (an itemKey) names; nothing when key names no item.
  // REQUIRES: listed with lookups.
  std::optional<std::uint32_t> itemOf(std::string_view key) const {
    if (slots_.empty()) return std::nullopt;
    for (std::uint32_t f = 0; f < folders_.size(); ++f) {
      const std::string& prefix = folders_[f].prefix;
      if (key.size() <= prefix.size() || !key.starts_with(prefix)) continue;
      const std::string_view name = key.substr(prefix.size());
      if (name.find('/') != std::string_view::npos) continue;
      const std::size_t mask = slots_.size() - 1;
      for (std::size_t slot = std::hash<std::string_view>{}(name) & mask; slots_[slot] != 0;
           slot = (slot + 1) & mask) {
        const std::uint32_t e = slots_[slot] - 1;
        if (entries_[e].folder == f && nameOf(e) == name) return e;
      }
    }
    return std::nullopt;
  }

 private:
  struct Entry {
    std::uint32_t folder = 0;
    std::uint32_t offset = 0;  // of the name in names_
    std::uint32_t length = 0;
    bool isFolder = false;     // a folder itself, not a link to one
    bool exists = true;        // false: a link whose target is gone (when asked)
  };
  struct Folder {
    std::string prefix;  // its path with one "/" at the end
    std::uint32_t begin = 0, end = 0;  // its entries
  };

  std::string_view nameOf(std::uint32_t e) const {
    return std::string_view(names_).substr(entries_[e].offset, entries_[e].length);
  }

  // Calls visit(folder, entry) for each entry in order: the folders in turn, each one's
  // entries by name; only the entries that exist when onlyExisting.
  template <typename Visit>
  void forEachInOrder(bool onlyExisting, Visit&& visit) const {
    for (const Folder& folder : folders_) {
      for (std::uint32_t e = folder.begin; e < folder.end; ++e) {
        if (!onlyExisting || entries_[e].exists) visit(folder, e);
      }
    }
  }

  Folder& addEmpty(const fs::path& path) {
    Folder& folder = folders_.emplace_back();
    folder.prefix = path.string();
    if (!folder.prefix.ends_with('/')) folder.prefix.push_back('/');
    folder.begin = folder.end = static_cast<std::uint32_t>(entries_.size());
    return folder;
  }

  // The entries of a folder that its ".hidden" does not hide; fd is open on the folder.
  void add(const ListedFolder& listed, int fd, const fs::path& path, ListingUse use) {
    const auto index = static_cast<std::uint32_t>(folders_.size());
    addEmpty(path);
    const HiddenEntries hidden = HiddenEntries::of(path);
    entries_.reserve(entries_.size() + listed.entries.size());
    names_.reserve(names_.size() + listed.names.size());
    for (const ListedFolder::Entry& entry : listed.entries) {
      const std::string_view name = listed.nameOf(entry);
      if (hidden.isHidden(name)) continue;
      if (name.size() > UINT32_MAX - names_.size()) throwListingError(path, EOVERFLOW);
      Entry item;
      item.folder = index;
      item.offset = static_cast<std::uint32_t>(names_.size());
      item.length = static_cast<std::uint32_t>(name.size());
      item.isFolder = entry.type == DT_DIR;
      names_.append(name);
      if (use.linkTargets && entry.type != DT_DIR && entry.type != DT_REG) {
        // A link exists only when what it points to does; so does an entry that cannot be
        // asked about.
        struct stat status {};
        item.exists = ::fstatat(fd, std::string(name).c_str(), &status, 0) == 0;
      }
      entries_.push_back(item);
    }
    folders_.back().end = static_cast<std::uint32_t>(entries_.size());
  }

  // An open-addressing table of the entries by name, at most half full.
  void index() {
    std::size_t size = 16;
    while (size < entries_.size() * 2) size *= 2;
    slots_.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::uint32_t e = 0; e < entries_.size(); ++e) {
      std::size_t slot = std::hash<std::string_view>{}(nameOf(e)) & mask;
      while (slots_[slot] != 0) slot = (slot + 1) & mask;
      slots_[slot] = e + 1;
    }
  }

  std::string names_;
  std::vector<Entry> entries_;
  std::vector<Folder> folders_;
  std::vector<std::uint32_t> slots_;  // entry index + 1; 0: free
};

std::vector<fs::path> SimulatedDesktop::defaultVolumeRoots(std::string_view userName) {
  return {fs::path("/media") / userName, fs::path("/run/media") / userName};
}

fs::path SimulatedDesktop::defaultStateFile(const fs::path& stateHome) {
  return stateHome / "tessary" / "simulated-desktop.json";
}

Screen SimulatedDesktop::defaultScreen() {
  return Screen{{{0, 0}, {1440, 900}}, {{0, 70}, {1440, 805}}};
}

SimulatedDesktop::SimulatedDesktop(fs::path desktopFolder, std::vector<fs::path> volumeRoots,
                                   fs::path stateFile)
    : desktopFolder_(std::move(desktopFolder)),
      volumeRoots_(std::move(volumeRoots)),
      stateFile_(std::move(stateFile)) {}

SimulatedDesktop::~SimulatedDesktop() = default;

ItemListing SimulatedDesktop::listItems(const ListingUse& use) {
  // Taken before the folder is opened: a change the pass may miss is stamped no earlier.
  timespec start{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &start);
  OpenFolder folder(desktopFolder_.c_str());
  if (folder.fd() < 0) throwListingError(desktopFolder_, errno);
  struct stat status {};
  if (::fstat(folder.fd(), &status) != 0) throwListingError(desktopFolder_, errno);
  if (lastListing_ == nullptr || !lastListing_->unchangedAt(status)) {
    lastListing_.reset();
    lastListing_ = std::make_unique<ListedFolder>(
        ListedFolder::read(folder, desktopFolder_, false, start));
    ++desktopFolderReads_;
  }
  return ItemListing(*lastListing_, folder.fd(), desktopFolder_, volumeRoots_, use);
}

std::vector<std::string> SimulatedDesktop::itemPaths() {
  return listItems({}).paths(false);
}

std::vector<std::string> SimulatedDesktop::existingItemPaths() {
  return listItems({.linkTargets = true}).paths(true);
}

std::string SimulatedDesktop::existingItemPathsText(char separator) {
  return listItems({.linkTargets = true}).text(true, separator);
}

std::optional<Point> SimulatedDesktop::position(const std::string& path) {
  return positions({path}).front();
}

std::vector<std::optional<Point>> SimulatedDesktop::positions(
    const std::vector<std::string>& paths) {
  return pointsOf(paths, false);
}

std::vector<std::optional<Point>> SimulatedDesktop::existingPositions(
    const std::vector<std::string>& paths) {
  return pointsOf(paths, true);
}

void SimulatedDesktop::setPositions(const std::vector<std::pair<std::string, Point>>& placements) {
  place(placements, false);
}

void SimulatedDesktop::setExistingPositions(
    const std::vector<std::pair<std::string, Point>>& placements) {
  place(placements, true);
}

std::vector<std::optional<Point>> SimulatedDesktop::pointsOf(const std::vector<std::string>& paths,
                                                             bool onlyExisting) {
  const ItemListing items = listItems({.lookups = true, .linkTargets = onlyExisting});
  const State& state = loadState();
  // The stored point of each item, found by the item's index instead of searching the
  // stored points for every path.
  std::vector<const Point*> stored(items.size(), nullptr);
  for (std::size_t i = 0; i < state.positions.size(); ++i) {
    if (const std::optional<std::uint32_t> item = items.itemOf(state.positions.key(i))) {
      stored[*item] = &state.positions.point(i);
    }
  }
  std::vector<std::optional<Point>> out;
  out.reserve(paths.size());
  for (const std::string& path : paths) {
    const std::optional<std::uint32_t> item = items.itemOf(itemKey(path));
    if (!item || (onlyExisting && !items.exists(*item))) {
      out.emplace_back();
    } else {
      out.emplace_back(stored[*item] == nullptr ? unplacedPosition : *stored[*item]);
    }
  }
  return out;
}

void SimulatedDesktop::place(const std::vector<std::pair<std::string, Point>>& placements,
                             bool onlyExisting) {
  const ItemListing items = listItems({.lookups = true, .linkTargets = onlyExisting});
  // The item a placement moves; nothing when it is refused.
  const auto itemPlaced = [&](const std::pair<std::string, Point>& placement) {
    const std::optional<std::uint32_t> item = items.itemOf(itemKey(placement.first));
    const bool placeable = item && (!onlyExisting || items.exists(*item)) &&
                           std::isfinite(placement.second.x) && std::isfinite(placement.second.y);
    return placeable ? item : std::nullopt;
  };
  const State& old = loadState();
  // Each item's new point, by its index: a placement's (the last one of the item), else the
  // stored one. The points of items that are gone are dropped.
  constexpr std::uint32_t kNone = UINT32_MAX;
  std::vector<std::uint32_t> placedBy(items.size(), kNone);  // the placement's index
  bool anyPlaced = false;
  for (std::size_t p = 0; p < placements.size(); ++p) {
    if (const std::optional<std::uint32_t> item = itemPlaced(placements[p])) {
      placedBy[*item] = static_cast<std::uint32_t>(p);
      anyPlaced = true;
    }
  }
  if (!anyPlaced) return;
  std::vector<bool> stored(items.size(), false);
  StoredPoints::Builder points;
  std::size_t keyBytes = 0;
  for (std::size_t i = 0; i < old.positions.size(); ++i) keyBytes += old.positions.key(i).size();
  for (const auto& placement : placements) keyBytes += placement.first.size();
  points.reserve(old.positions.size() + placements.size(), keyBytes);
  // The stored points in their order, then the new ones in theirs: the builder merges the
  // two runs.
  for (std::size_t i = 0; i < old.positions.size(); ++i) {
    const std::string_view key = old.positions.key(i);
    const std::optional<std::uint32_t> item = items.itemOf(key);
    if (!item) continue;
    stored[*item] = true;
    const std::uint32_t p = placedBy[*item];
    points.add(key, p == kNone ? old.positions.point(i) : placements[p].second);
  }
  std::vector<std::uint32_t> fresh;  // the placements of items without a stored point
  for (std::uint32_t item = 0; item < items.size(); ++item) {
    if (placedBy[item] != kNone && !stored[item]) fresh.push_back(placedBy[item]);
  }
  // The items' order gives the keys in order as a rule (each folder's names sorted bytewise,
  // and a run of the same folder's prefix); the keys are sorted only when it does not.
  const auto keyBefore = [&](std::uint32_t a, std::uint32_t b) {
    return itemKey(placements[a].first) < itemKey(placements[b].first);
  };
  if (!std::is_sorted(fresh.begin(), fresh.end(), keyBefore)) {
    std::sort(fresh.begin(), fresh.end(), keyBefore);
  }
  for (const std::uint32_t p : fresh) points.add(itemKey(placements[p].first), placements[p].second);
  saveState(State{old.screens, points.finish()});
}

std::vector<Screen> SimulatedDesktop::screens() {
  try {
    return loadState().screens;
  } catch (const std::exception&) {
    return {};
  }
}

const SimulatedDesktop::State& SimulatedDesktop::loadState() {
  std::optional<std::string> contents = readFile(stateFile_);
  if (!contents) {
    parsedContents_.clear();
    parsedState_ = State{{defaultScreen()}, {}};
    return *parsedState_;
  }
  if (parsedState_ && !parsedContents_.empty() && *contents == parsedContents_) return *parsedState_;
  if (std::optional<State> plain = readPlainState(*contents)) {
    parsedContents_ = std::move(*contents);
    parsedState_ = std::move(*plain);
    return *parsedState_;
  }
  if (std::optional<State> read = readDocumentState(*contents)) {
    parsedContents_ = std::move(*contents);
    parsedState_ = std::move(*read);
    return *parsedState_;
  }
  moveAside(stateFile_);
  parsedContents_.clear();
  parsedState_ = State{{defaultScreen()}, {}};
  return *parsedState_;
}

std::optional<SimulatedDesktop::State> SimulatedDesktop::readDocumentState(std::string_view text) {
  State state;
  try {
    const json document = json::parse(text);
    if (!document.is_object()) throw NotAState{};
    const auto screens = document.find("screens");
    if (screens == document.end() || !screens->is_array()) throw NotAState{};
    for (const json& screen : *screens) {
      if (!screen.is_object()) throw NotAState{};
      state.screens.push_back({rectFrom(screen, "frame"), rectFrom(screen, "visibleFrame")});
    }
    const auto positions = document.find("positions");
    if (positions == document.end() || !positions->is_array()) throw NotAState{};
    StoredPoints::Builder points;
    std::string bytes;
    for (const json& entry : *positions) {
      if (!entry.is_object()) throw NotAState{};
      const std::string_view path = pathFrom(entry, bytes);
      points.add(itemKey(path), {finiteNumber(entry, "x"), finiteNumber(entry, "y")});
    }
    state.positions = points.finish();
    return state;
  } catch (const NotAState&) {
  } catch (const json::exception&) {
  }
  return std::nullopt;
}

namespace {

// A number as the JSON document writes it (its own shortest form; "null" when not finite).
void appendNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  // A whole number below 1e15 in magnitude, as icon points are: the document writes its
  // digits and ".0" ("-0.0" for negative zero); the shortest form needs no search for it.
  if (value > -1e15 && value < 1e15) {
    const auto whole = static_cast<std::int64_t>(value);
    if (static_cast<double>(whole) == value) {
      if (whole == 0 && std::signbit(value)) out.push_back('-');
      char digits[24];
      const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, whole);
      out.append(digits, end.ptr).append(".0");
      return;
    }
  }
  char buffer[64];
  const char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, static_cast<std::size_t>(end - buffer));
}

// A string of well-formed UTF-8 as the JSON document writes it: quotes, backslashes and
// control characters escaped, everything else as it is, in runs.
void appendString(std::string& out, std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;  // start of the bytes not yet written
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        out.append("\\u00");
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 0xF]);
    }
  }
  out.append(text.substr(run));
  out.push_back('"');
}

void appendRect(std::string& out, const Rect& rect) {
  out.append("{\"height\":");
  appendNumber(out, rect.size.height);
  out.append(",\"width\":");
  appendNumber(out, rect.size.width);
  out.append(",\"x\":");
  appendNumber(out, rect.origin.x);
  out.append(",\"y\":");
  appendNumber(out, rect.origin.y);
  out.push_back('}');
}

}  // namespace

// The compact form: nothing reads the file by eye, and the JSON readers take any spacing.
std::string SimulatedDesktop::stateText(const State& state) {
  std::size_t length = 64 + state.screens.size() * 160;
  for (const auto& [path, point] : state.positions) length += path.size() * 2 + 64;
  std::string out;
  out.reserve(length);
  out.append("{\"positions\":[");
  bool first = true;
  for (const auto& [path, point] : state.positions) {
    if (!first) out.push_back(',');
    first = false;
    if (isValidUTF8(path)) {
      out.append("{\"path\":");
      appendString(out, path);
    } else {
      out.append("{\"pathHex\":\"");
      appendHex(out, path);
      out.push_back('"');
    }
    out.append(",\"x\":");
    appendNumber(out, point.x);
    out.append(",\"y\":");
    appendNumber(out, point.y);
    out.push_back('}');
  }
  out.append("],\"screens\":[");
  for (std::size_t i = 0; i < state.screens.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.append("{\"frame\":");
    appendRect(out, state.screens[i].frame);
    out.append(",\"visibleFrame\":");
    appendRect(out, state.screens[i].visibleFrame);
    out.push_back('}');
  }
  out.append("]}\n");
  return out;
}

std::string SimulatedDesktop::stateDocumentText(const State& state) {
  json screens = json::array();
  for (const Screen& screen : state.screens) {
    screens.push_back({{"frame", rectJson(screen.frame)},
                       {"visibleFrame", rectJson(screen.visibleFrame)}});
  }
  json positions = json::array();
  for (const auto& [path, point] : state.positions) {
    json entry = json::object();
    if (isValidUTF8(path)) {
      entry["path"] = path;
    } else {
      entry["pathHex"] = toHex(path);
    }
    entry["x"] = point.x;
    entry["y"] = point.y;
    positions.push_back(std::move(entry));
  }
  const json document = {{"screens", std::move(screens)}, {"positions", std::move(positions)}};
  return document.dump() + "\n";
}

void SimulatedDesktop::saveState(State state) {
  std::string contents = stateText(state);
  writeFileAtomically(stateFile_, contents);
  parsedContents_ = std::move(contents);
  parsedState_ = std::move(state);
}

}  // namespace tessary::host
