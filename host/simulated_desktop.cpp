// The simulated desktop: listing the Desktop folder and the volume roots, and keeping the
// icons' points and the displays in the state database. Calling thread.
#include "host/simulated_desktop.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <utility>

#include "base/hex.h"
#include "base/system_error.h"
#include "core/desktop_model.h"
#include "desktop/hidden_entries.h"

namespace tessary::host {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kLogCategory = "simulated";

// Far above any real state file of an earlier version; a larger file is not imported.
constexpr std::size_t kMaxStateFileBytes = std::size_t{64} << 20;

// The displays in their order (the primary one first), and the icons' points by item key (a
// blob: a path need not be UTF-8). A new database holds the default display.
constexpr const char* kSchema = R"(
  CREATE TABLE screens (
    number INTEGER PRIMARY KEY,
    frame_x REAL NOT NULL, frame_y REAL NOT NULL,
    frame_width REAL NOT NULL, frame_height REAL NOT NULL,
    visible_x REAL NOT NULL, visible_y REAL NOT NULL,
    visible_width REAL NOT NULL, visible_height REAL NOT NULL
  );
  CREATE TABLE positions (
    item BLOB PRIMARY KEY,
    x REAL NOT NULL,
    y REAL NOT NULL
  ) WITHOUT ROWID;
)";

// Thrown inside parsing only: the file is not in the state form.
struct NotAState {};

// The path of a positions entry; path holds the decoded bytes of a "pathHex".
std::string_view pathFrom(const json& entry, std::string& bytes) {
  const auto text = entry.find("path");
  if (text != entry.end() && text->is_string()) return text->get_ref<const std::string&>();
  const auto hex = entry.find("pathHex");
  if (hex != entry.end() && hex->is_string()) {
    if (std::optional<std::string> decoded = fromHex(hex->get_ref<const std::string&>())) {
      bytes = std::move(*decoded);
      return bytes;
    }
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

// Writes the displays and the points of a state into a database that has none.
void insertState(SqliteDatabase& database, const SimulatedDesktop::State& state) {
  SqliteStatement screen = database.prepare(
      "INSERT INTO screens (number, frame_x, frame_y, frame_width, frame_height, visible_x, "
      "visible_y, visible_width, visible_height) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  std::int64_t number = 0;
  for (const Screen& s : state.screens) {
    screen.bind(1, number++)
        .bind(2, s.frame.origin.x)
        .bind(3, s.frame.origin.y)
        .bind(4, s.frame.size.width)
        .bind(5, s.frame.size.height)
        .bind(6, s.visibleFrame.origin.x)
        .bind(7, s.visibleFrame.origin.y)
        .bind(8, s.visibleFrame.size.width)
        .bind(9, s.visibleFrame.size.height)
        .run();
  }
  SqliteStatement point = database.prepare("INSERT INTO positions (item, x, y) VALUES (?, ?, ?)");
  for (const auto& [key, at] : state.positions) point.bindBlob(1, key).bind(2, at.x).bind(3, at.y).run();
}

}  // namespace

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
  throwFileSystemError(error, "cannot list", path);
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
// finds out for each entry that is not a plain file or folder whether it is still there (a
// symbolic link is, also when what it points to is gone).
struct ListingUse {
  bool lookups = false;
  bool linkTargets = false;
};

// The desktop's items from the entries of each folder it shows: the visible entries of the
// Desktop folder, then the visible folders (not links to them) under each volume root. What
// depends on more than a folder's entries is found out afresh: which names the folder's
// ".hidden" file hides, and whether an entry is still there (only when the use asks for it).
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
  // Whether the item exists (a link counts by itself, whatever it points to). REQUIRES: listed
  // with linkTargets for a true answer about an entry that went meanwhile.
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
    bool exists = true;        // false: gone since the folder was read (when asked)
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
        // The entry itself, never what a link points to; one that cannot be asked about does
        // not exist.
        struct stat status {};
        item.exists =
            ::fstatat(fd, std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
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
  return stateHome / "tessary" / "simulated-desktop.db";
}

Screen SimulatedDesktop::defaultScreen() {
  return Screen{{{0, 0}, {1440, 900}}, {{0, 70}, {1440, 805}}};
}

SimulatedDesktop::SimulatedDesktop(fs::path desktopFolder, std::vector<fs::path> volumeRoots,
                                   fs::path stateFile, std::shared_ptr<LogSink> log)
    : desktopFolder_(std::move(desktopFolder)),
      volumeRoots_(std::move(volumeRoots)),
      stateFile_(std::move(stateFile)),
      database_(
          StateDatabaseDescription{
              .file = stateFile_,
              .schema = kSchema,
              .importFile = fs::path(stateFile_).replace_extension(".json"),
              .fill =
                  [](SqliteDatabase& database, const std::optional<std::string>& text) {
                    std::optional<State> state = State{{defaultScreen()}, {}};
                    if (text) state = readStateFile(*text);
                    if (!state) return false;
                    insertState(database, *state);
                    return true;
                  },
              .maxImportBytes = kMaxStateFileBytes,
              .logCategory = kLogCategory,
          },
          std::move(log)) {}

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
  for (const auto& [key, point] : state.positions) {
    if (const std::optional<std::uint32_t> item = items.itemOf(key)) stored[*item] = &point;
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
  // Each item's new point: that of its last placement.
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
  database_.run([&](SqliteDatabase& database) {
    // Read and written in one transaction, so that no other process's change comes between.
    SqliteDatabase::Transaction transaction(database);
    State state = stateIn(database);
    SqliteStatement put = database.prepare(
        "INSERT INTO positions (item, x, y) VALUES (?1, ?2, ?3) ON CONFLICT DO UPDATE SET "
        "x = excluded.x, y = excluded.y");
    SqliteStatement erase = database.prepare("DELETE FROM positions WHERE item = ?1");
    // The points of items that are gone are dropped.
    for (auto stored = state.positions.begin(); stored != state.positions.end();) {
      if (items.itemOf(stored->first)) {
        ++stored;
        continue;
      }
      erase.bindBlob(1, stored->first).run();
      stored = state.positions.erase(stored);
    }
    // Only the points that change are written.
    for (std::uint32_t item = 0; item < items.size(); ++item) {
      if (placedBy[item] == kNone) continue;
      const auto& [path, point] = placements[placedBy[item]];
      const std::string_view key = itemKey(path);
      const auto [stored, added] = state.positions.try_emplace(std::string(key), point);
      if (!added && stored->second == point) continue;
      stored->second = point;
      put.bindBlob(1, key).bind(2, point.x).bind(3, point.y).run();
    }
    transaction.commit();
    state_ = std::move(state);
  });
}

std::vector<Screen> SimulatedDesktop::screens() { return loadState().screens; }

SimulatedDesktop::State SimulatedDesktop::storedState() { return loadState(); }

const SimulatedDesktop::State& SimulatedDesktop::loadState() {
  return database_.run([&](SqliteDatabase& database) -> const State& {
    return stateIn(database);
  });
}

const SimulatedDesktop::State& SimulatedDesktop::stateIn(SqliteDatabase& database) {
  // Read again only when another connection has changed the database since the last read, or
  // the database is another one.
  const std::int64_t version = database.dataVersion();
  if (state_ && version == dataVersion_ && generation_ == database_.generation()) return *state_;
  State state;
  SqliteStatement screens = database.prepare(
      "SELECT frame_x, frame_y, frame_width, frame_height, visible_x, visible_y, visible_width, "
      "visible_height FROM screens ORDER BY number");
  while (screens.step()) {
    state.screens.push_back({{{screens.real(0), screens.real(1)}, {screens.real(2), screens.real(3)}},
                             {{screens.real(4), screens.real(5)}, {screens.real(6), screens.real(7)}}});
  }
  SqliteStatement points = database.prepare("SELECT item, x, y FROM positions");
  while (points.step()) {
    state.positions.insert_or_assign(std::string(points.blob(0)), Point{points.real(1), points.real(2)});
  }
  state_ = std::move(state);
  dataVersion_ = version;
  generation_ = database_.generation();
  return *state_;
}

std::optional<SimulatedDesktop::State> SimulatedDesktop::readStateFile(std::string_view text) {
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
    std::string bytes;
    for (const json& entry : *positions) {
      if (!entry.is_object()) throw NotAState{};
      const std::string_view path = pathFrom(entry, bytes);
      state.positions.insert_or_assign(std::string(itemKey(path)),
                                       Point{finiteNumber(entry, "x"), finiteNumber(entry, "y")});
    }
    return state;
  } catch (const NotAState&) {
  } catch (const json::exception&) {
  }
  return std::nullopt;
}

}  // namespace tessary::host
