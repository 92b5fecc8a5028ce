// The file-backed preferences domain: what reaches the file and how, corrupt and foreign
// files, and the safety of writes against a killed writer and a second writing process.
#include "persistence/file_preferences_domain.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "persistence/preferences_file_format.h"
#include "persistence/testing/temp_folder.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, not
// a failure.
std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file on
// return. An existing file is truncated in place and keeps its inode, unlike one the domain
// replaces.
void writeText(const fs::path& file, std::string_view text) {
  std::ofstream(file, std::ios::binary) << text;
}

void touch(const fs::path& file) { writeText(file, "content"); }

// The mask drops the file type and keeps the permission, set-id and sticky bits.
mode_t modeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Sorted because directory iteration has no defined order; tests can then compare the whole list.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class FilePreferencesDomainTest : public ::testing::Test {
 protected:
  TempFolder folder;
  // Two folders deep, so that a first write has to create both. Tests that place a file by hand
  // create the folders themselves.
  fs::path file = folder / "config" / "tessary" / "org.tessary.Tessary.json";
};

TEST(DefaultPreferencesPath, FollowsXdgConfigHome) {
  EXPECT_EQ(defaultPreferencesPath("/x/conf", "/home/u"),
            fs::path("/x/conf/tessary/org.tessary.Tessary.json"));
  EXPECT_EQ(defaultPreferencesPath(nullptr, "/home/u"),
            fs::path("/home/u/.config/tessary/org.tessary.Tessary.json"));
  EXPECT_EQ(defaultPreferencesPath("", "/home/u"),
            fs::path("/home/u/.config/tessary/org.tessary.Tessary.json"));
  EXPECT_EQ(defaultPreferencesPath("relative/conf", "/home/u"),
            fs::path("/home/u/.config/tessary/org.tessary.Tessary.json"));
}

// The writer is gone before the reader is made, so the values can come only from the file. NaN has
// no JSON number and is unequal to itself, hence the check with isnan.
TEST_F(FilePreferencesDomainTest, ValuesOutliveTheInstanceThatWroteThem) {
  {
    FilePreferencesDomain writer(file);
    writer.setBool("fillGaps", false);
    writer.setDouble("gridSpacing", 123.25);
    writer.setString("sortKey", "dateAdded");
    writer.setData("desktopBookmark", {0, 1, 2, 254, 255});
    writer.setDouble("nan", std::numeric_limits<double>::quiet_NaN());
  }
  FilePreferencesDomain reader(file);
  EXPECT_TRUE(reader.hasObject("fillGaps"));
  EXPECT_FALSE(reader.boolForKey("fillGaps"));
  EXPECT_EQ(reader.doubleForKey("gridSpacing"), 123.25);
  EXPECT_EQ(reader.stringForKey("sortKey"), "dateAdded");
  EXPECT_EQ(reader.dataForKey("desktopBookmark"), (Bytes{0, 1, 2, 254, 255}));
  EXPECT_TRUE(std::isnan(reader.doubleForKey("nan")));
  EXPECT_FALSE(reader.hasObject("missing"));
}

TEST_F(FilePreferencesDomainTest, FileIsReadableJsonPrivateToTheUser) {
  FilePreferencesDomain domain(file);
  EXPECT_FALSE(domain.hasObject("fillGaps"));  // a missing file is an empty domain
  EXPECT_FALSE(fs::exists(file));              // and reading creates nothing
  domain.setBool("fillGaps", true);
  domain.setData("blob", {'h', 'i'});
  domain.setDouble("inf", std::numeric_limits<double>::infinity());

  // Members come out sorted by key, not in the order written: "blob" precedes "fillGaps", which
  // was set first. The bytes of "hi" become "aGk=", and infinity, for which JSON has no number,
  // becomes an object.
  EXPECT_EQ(readText(file),
            "{\n  \"blob\": {\n    \"data\": \"aGk=\"\n  },\n  \"fillGaps\": true,\n"
            "  \"inf\": {\n    \"number\": \"inf\"\n  }\n}\n");
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(modeOf(file.parent_path()), 0700u);
  EXPECT_EQ(modeOf(file.parent_path().parent_path()), 0700u);
  // The lock file stays after a write; a leftover temporary file would show up here as a third
  // name.
  EXPECT_EQ(namesIn(file.parent_path()),
            (std::vector<std::string>{"org.tessary.Tessary.json", "org.tessary.Tessary.json.lock"}));
}

TEST_F(FilePreferencesDomainTest, SeesWhatAnotherInstanceWrote) {
  FilePreferencesDomain first(file);
  FilePreferencesDomain second(file);
  first.setDouble("a", 1);
  EXPECT_EQ(second.doubleForKey("a"), 1);
  second.setDouble("b", 2);
  // The first instance has not read the file since the second added "b". The write must start from
  // what is on disk, or it would put back an object without "b".
  first.setDouble("a", 3);
  EXPECT_EQ(second.doubleForKey("a"), 3);
  EXPECT_EQ(first.doubleForKey("b"), 2);
}

TEST_F(FilePreferencesDomainTest, ForeignMembersArePresentUntypedAndKept) {
  fs::create_directories(file.parent_path());
  // Each member but "int" is valid JSON of no type the domain knows. Such a key counts as present
  // while the typed getters answer as for a missing one.
  writeText(file, R"({"list": [1, 2], "null": null, "odd": {"data": "not base64!"}, "int": 7})");
  FilePreferencesDomain domain(file);
  EXPECT_TRUE(domain.hasObject("list"));
  EXPECT_TRUE(domain.hasObject("null"));
  EXPECT_FALSE(domain.boolForKey("list"));
  EXPECT_EQ(domain.stringForKey("null"), std::nullopt);
  EXPECT_EQ(domain.dataForKey("odd"), std::nullopt);
  EXPECT_EQ(domain.doubleForKey("int"), 7);

  // The write changes one member of the parsed object and stores all of it, which is what carries
  // the untyped members over.
  domain.setBool("new", true);
  const std::optional<nlohmann::json> after = parsePreferencesText(readText(file));
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)["list"], nlohmann::json({1, 2}));
  EXPECT_TRUE((*after)["null"].is_null());
  EXPECT_EQ((*after)["odd"], nlohmann::json({{"data", "not base64!"}}));
}

TEST_F(FilePreferencesDomainTest, CorruptFileReadsEmptyAndIsKeptAsideByTheNextWrite) {
  fs::create_directories(file.parent_path());
  // Cut off inside a value, so the text is not JSON at all.
  const std::string garbage = "{\"fillGaps\": fals";
  writeText(file, garbage);
  FilePreferencesDomain domain(file);
  EXPECT_FALSE(domain.hasObject("fillGaps"));
  EXPECT_EQ(readText(file), garbage);  // reading changes nothing

  // Nothing is salvaged from the corrupt text: the write starts from an empty object, so
  // "fillGaps" is still absent afterwards.
  domain.setBool("automaticallyArrange", true);
  EXPECT_TRUE(domain.boolForKey("automaticallyArrange"));
  EXPECT_FALSE(domain.hasObject("fillGaps"));
  std::vector<std::string> aside;
  for (const std::string& name : namesIn(file.parent_path())) {
    if (name.starts_with("org.tessary.Tessary.json.corrupt-")) aside.push_back(name);
  }
  ASSERT_EQ(aside.size(), 1u);
  // "<file>.corrupt-YYYYMMDDTHHMMSSZ"
  EXPECT_EQ(aside[0].size(), std::string("org.tessary.Tessary.json.corrupt-").size() + 16);
  EXPECT_EQ(aside[0].back(), 'Z');
  EXPECT_EQ(readText(file.parent_path() / aside[0]), garbage);

  // A second corrupt file in the same second gets a name of its own.
  writeText(file, "[]");
  domain.setBool("again", true);
  int corrupt = 0;
  for (const std::string& name : namesIn(file.parent_path())) {
    corrupt += name.starts_with("org.tessary.Tessary.json.corrupt-") ? 1 : 0;
  }
  EXPECT_EQ(corrupt, 2);
  EXPECT_TRUE(domain.boolForKey("again"));
}

// The names in the folder that start with the file's name and the given suffix.
std::vector<std::string> asideNames(const fs::path& file, std::string_view suffix) {
  std::vector<std::string> aside;
  for (const std::string& name : namesIn(file.parent_path())) {
    // The suffix keeps the lock file and the preferences file itself out of the result.
    if (name.starts_with(file.filename().string() + std::string(suffix))) aside.push_back(name);
  }
  return aside;
}

TEST_F(FilePreferencesDomainTest, WhatCannotBeReadIsMovedAsideByTheNextWrite) {
  // make puts something unreadable at the path. isStillIt recognises it, first at the path after a
  // read, then under its new name after a write, which shows that it was renamed and not copied or
  // recreated.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::function<bool(const fs::path&)> isStillIt;
  };
  const std::vector<Case> cases{
      {"FIFO",  // opening it for reading must not block
       [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       [](const fs::path& path) { return fs::is_fifo(path); }},
      {"folder",
       [](const fs::path& path) {
         fs::create_directories(path);
         // The entry inside shows later that the folder was moved with its contents.
         touch(path / "inside");
       },
       [](const fs::path& path) { return fs::exists(path / "inside"); }},
      {"socket",
       [](const fs::path& path) {
         // bind creates the socket's entry in the file system, and closing the descriptor does not
         // remove it. Opening that entry as a file then fails.
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         ASSERT_GE(fd, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // Strictly less, because strcpy also writes the terminating NUL.
         ASSERT_LT(path.string().size(), sizeof address.sun_path);
         std::strcpy(address.sun_path, path.c_str());
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       },
       [](const fs::path& path) { return fs::is_socket(path); }},
      {"file without permission",  // root reads it all the same
       [](const fs::path& path) {
         writeText(path, R"({"kept": true})");
         // Opening the file now fails with EACCES, but renaming it needs permission only on the
         // folder, so it can still be moved aside.
         fs::permissions(path, fs::perms::none);
       },
       [](const fs::path& path) { return modeOf(path) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Mode bits do not stop root from reading, so the file would parse and nothing would be moved
    // aside.
    if (::geteuid() == 0 && std::string_view(c.name) == "file without permission") continue;
    TempFolder caseFolder;
    const fs::path path = caseFolder / "p.json";  // short, as a socket's path must be
    c.make(path);
    FilePreferencesDomain domain(path);
    EXPECT_FALSE(domain.hasObject("fillGaps"));
    EXPECT_TRUE(c.isStillIt(path)) << "reading changed it";

    domain.setBool("fillGaps", false);
    // Presence is checked as well, since boolForKey answers false for a missing key too.
    EXPECT_TRUE(domain.hasObject("fillGaps"));
    EXPECT_FALSE(domain.boolForKey("fillGaps"));
    EXPECT_TRUE(fs::is_regular_file(path));
    // The new file has the domain's own mode, whatever the mode of the thing it replaces.
    EXPECT_EQ(modeOf(path), 0600u);
    const std::vector<std::string> aside = asideNames(path, ".unreadable-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].size(), std::string("p.json.unreadable-").size() + 16);
    EXPECT_TRUE(c.isStillIt(caseFolder / aside[0])) << "not moved whole";
  }
}

TEST_F(FilePreferencesDomainTest, AWriteThatChangesNothingLeavesTheFileUntouched) {
  // A replacement renames a new file over the old one, so the inode number tells a replaced file
  // from an untouched one even when the text is the same.
  const auto inodeOf = [](const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_ino;
  };
  FilePreferencesDomain domain(file);
  domain.setDouble("gridSpacing", 112);
  domain.setBool("fillGaps", true);
  domain.setString("sortKey", "dateAdded");
  domain.setData("blob", {1, 2});
  domain.setDouble("nan", std::numeric_limits<double>::quiet_NaN());
  domain.setDouble("zero", 0.0);
  const std::string before = readText(file);
  const ino_t inode = inodeOf(file);

  domain.setDouble("gridSpacing", 112);
  domain.setBool("fillGaps", true);
  domain.setString("sortKey", "dateAdded");
  domain.setData("blob", {1, 2});
  // NaN is unequal to itself as a double; the write is recognised as no change because the encoded
  // forms are compared.
  domain.setDouble("nan", std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(inodeOf(file), inode);
  EXPECT_EQ(readText(file), before);

  // A value of another type, or a number equal to the old one in another form, is a change.
  struct Change {
    const char* name;
    std::function<void()> write;
  };
  const std::vector<Change> changes{
      {"number", [&] { domain.setDouble("gridSpacing", 113); }},
      {"type", [&] { domain.setString("fillGaps", "1"); }},
      {"data", [&] { domain.setData("blob", {1, 2, 3}); }},
      {"negative zero", [&] { domain.setDouble("zero", -0.0); }},
      {"new key", [&] { domain.setBool("other", false); }},
  };
  for (const Change& change : changes) {
    // Taken anew before each change: the old file still exists while its replacement is created,
    // so the two numbers must differ. A number from an earlier round could have been freed and
    // used again.
    const ino_t old = inodeOf(file);
    change.write();
    EXPECT_NE(inodeOf(file), old) << change.name;
  }
  EXPECT_EQ(domain.doubleForKey("gridSpacing"), 113);
  EXPECT_EQ(domain.stringForKey("fillGaps"), "1");
  // An equality check would accept 0.0 here; only the sign bit shows that the negative zero was
  // stored.
  EXPECT_TRUE(std::signbit(domain.doubleForKey("zero")));
}

TEST_F(FilePreferencesDomainTest, TextThatIsNotUtf8IsRefusedAndTheFileStaysWhole) {
  FilePreferencesDomain domain(file);
  domain.setString("sortKey", "dateAdded");
  try {
    // The byte 0xFF never occurs in UTF-8. The object cannot be turned into text, so write throws
    // before it touches the file.
    domain.setString("bad", "\xFF\xFE");
    ADD_FAILURE() << "no exception";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::illegal_byte_sequence);
  }
  // 0xC3 starts a two-byte sequence that never ends. Keys are held to the same rule as values.
  EXPECT_THROW(domain.setString("\xC3", "value"), std::system_error);
  EXPECT_EQ(domain.stringForKey("sortKey"), "dateAdded");
  EXPECT_FALSE(domain.hasObject("bad"));
}

TEST_F(FilePreferencesDomainTest, AWriteThatCannotBeCarriedOutThrowsTheReasonAndKeepsTheFile) {
  // error is the errno expected in the exception and named gives the path it must carry, which
  // tells the failing step: the lock, the folder or the file.
  struct Case {
    const char* name;
    std::function<void(const fs::path& file)> make;  // after "kept" was stored
    std::string value;
    int error;
    std::function<fs::path(const fs::path& file)> named;
  };
  const std::vector<Case> cases{
      {"lock path is a folder",
       [](const fs::path& f) {
         // Storing "kept" created the lock file, so it has to go before a folder can take its
         // name. Opening a folder for writing fails with EISDIR.
         fs::remove(f.string() + ".lock");
         fs::create_directory(f.string() + ".lock");
       },
       "value", EISDIR, [](const fs::path& f) { return fs::path(f.string() + ".lock"); }},
      {"folder is a file",
       [](const fs::path& f) {
         // makeFolders finds something that is not a folder in the path and reports ENOTDIR before
         // any lock is tried. The stored file is lost with its folder in this case.
         fs::remove_all(f.parent_path());
         touch(f.parent_path());
       },
       "value", ENOTDIR, [](const fs::path& f) { return f.parent_path(); }},
      {"folder without write permission",  // root writes all the same
       [](const fs::path& f) { fs::permissions(f.parent_path(), fs::perms::owner_read | fs::perms::owner_exec); },
       "value", EACCES, [](const fs::path& f) { return f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (::geteuid() == 0 && c.error == EACCES) continue;
    TempFolder caseFolder;
    const fs::path path = caseFolder / "tessary" / "p.json";
    FilePreferencesDomain domain(path);
    domain.setBool("kept", true);
    c.make(path);
    // False only when the folder itself became a file; there is then no old content to compare.
    const bool fileStays = fs::is_regular_file(path);
    const std::string before = fileStays ? readText(path) : "";
    try {
      domain.setString("new", c.value);
      ADD_FAILURE() << "no exception";
    } catch (const fs::filesystem_error& error) {
      EXPECT_EQ(error.code(), std::error_code(c.error, std::generic_category()));
      EXPECT_EQ(error.path1(), c.named(path));
    }
    if (fileStays) {
      EXPECT_EQ(readText(path), before);
      // A new instance has no cache, so the answer comes from the disk.
      EXPECT_TRUE(FilePreferencesDomain(path).boolForKey("kept"));
    }
    EXPECT_FALSE(domain.hasObject("new"));
    std::error_code ignored;
    // Without write permission on the folder its entries could not be deleted. The error_code
    // overload keeps a failure here from throwing.
    fs::permissions(path.parent_path(), fs::perms::owner_all, ignored);
  }
}

// The entries a domain logs.
class ListLog final : public LogSink {
 public:
  void write(LogLevel level, std::string_view category, std::string_view message) override {
    // Copies the views, because the message handed over is a temporary that is gone once the call
    // returns.
    entries.push_back({level, std::string(category), std::string(message)});
  }
  struct Entry {
    LogLevel level;
    std::string category;
    std::string message;
  };
  std::vector<Entry> entries;
};

// A preferences file of exactly `bytes` bytes holding "fillGaps": false.
void writeFileOfSize(const fs::path& file, std::size_t bytes) {
  // The head takes 32 bytes and the tail 2, so bytes must be at least 34, or the subtraction for
  // the padding wraps.
  const std::string head = "{\"fillGaps\": false, \"padding\": \"";
  const std::string tail = "\"}";
  writeText(file, head + std::string(bytes - head.size() - tail.size(), 'x') + tail);
  ASSERT_EQ(fs::file_size(file), bytes);
}

TEST_F(FilePreferencesDomainTest, AFileBeyondTheSizeLimitReadsAsEmptyAndIsMovedAsideWithALogEntry) {
  fs::create_directories(file.parent_path());
  auto log = std::make_shared<ListLog>();
  writeFileOfSize(file, kMaxPreferencesFileBytes);
  EXPECT_TRUE(FilePreferencesDomain(file, log).hasObject("fillGaps"));  // the limit itself is read

  // One byte over the limit, yet still valid JSON with "fillGaps" in it, so only the size can make
  // the key read as missing.
  writeFileOfSize(file, kMaxPreferencesFileBytes + 1);
  FilePreferencesDomain domain(file, log);
  EXPECT_FALSE(domain.hasObject("fillGaps"));
  EXPECT_EQ(fs::file_size(file), kMaxPreferencesFileBytes + 1);  // reading changes nothing
  EXPECT_TRUE(log->entries.empty());

  domain.setBool("automaticallyArrange", true);
  EXPECT_TRUE(domain.boolForKey("automaticallyArrange"));
  EXPECT_FALSE(domain.hasObject("fillGaps"));
  // The new file holds just the one key written and nothing from the large one.
  EXPECT_LT(fs::file_size(file), 100u);
  const std::vector<std::string> aside = asideNames(file, ".unreadable-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(fs::file_size(file.parent_path() / aside[0]), kMaxPreferencesFileBytes + 1);
  ASSERT_EQ(log->entries.size(), 1u);
  EXPECT_EQ(log->entries[0].level, LogLevel::error);
  EXPECT_EQ(log->entries[0].category, "preferences");
  // The message gives the full path of the new name. The limit is shown as whole megabytes:
  // 16777216 >> 20 is 16.
  EXPECT_EQ(log->entries[0].message, "Moved the preferences file aside to " +
                                         (file.parent_path() / aside[0]).string() +
                                         ": it is larger than 16 MB");
}

// Counts the opens of one file, as inotify reports them on its folder.
class OpenCounter {
 public:
  // The watch is on the folder because the file is replaced by renaming, and a watch on the file
  // would stay with the old inode. The folder must therefore exist already. Opens of other names
  // in it, such as the lock file, are filtered out by name_.
  explicit OpenCounter(const fs::path& file) : name_(file.filename()) {
    // Non-blocking, so that take returns once the queue is empty instead of waiting for the next
    // event.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd_, 0);
    EXPECT_GE(::inotify_add_watch(fd_, file.parent_path().c_str(), IN_OPEN), 0);
  }
  ~OpenCounter() { ::close(fd_); }
  OpenCounter(const OpenCounter&) = delete;
  OpenCounter& operator=(const OpenCounter&) = delete;

  // The opens reported since the last call.
  int take() {
    int opens = 0;
    // Aligned because the bytes are read in place as inotify_event structures.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      // An empty queue makes read return -1, which ends the loop in the normal case.
      if (got <= 0) return opens;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // An event on the folder itself has no name, so len is 0 and name must not be read.
        if (event->len > 0 && name_ == event->name) ++opens;
        // Events vary in length: the fixed header is followed by len bytes, which hold the name
        // with its NUL padding.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  std::string name_;
  int fd_ = -1;
};

TEST_F(FilePreferencesDomainTest, ASettledFileIsReadOncePerChange) {
  FilePreferencesDomain writer(file);
  writer.setBool("fillGaps", false);
  writer.setDouble("gridSpacing", 150);
  // A cached parse is used only if the file last changed more than kSettledAfter before it was
  // read. Without the wait every lookup below would open the file again.
  std::this_thread::sleep_for(FilePreferencesDomain::kSettledAfter + std::chrono::milliseconds(200));

  // Made after the writes, so that only the reader's opens are counted. The stat that checks for a
  // change opens nothing.
  OpenCounter opens(file);
  FilePreferencesDomain reader(file);
  int total = 0;
  // As many reads as loading the settings makes; the events are taken after each, as inotify
  // folds an event into an identical one still unread.
  for (int round = 0; round < 4; ++round) {
    EXPECT_TRUE(reader.hasObject("fillGaps"));
    total += opens.take();
    EXPECT_FALSE(reader.boolForKey("fillGaps"));
    total += opens.take();
    EXPECT_EQ(reader.doubleForKey("gridSpacing"), 150);
    total += opens.take();
    // A missing key is answered from the cached object too, without another look into the file.
    EXPECT_FALSE(reader.stringForKey("sortKey"));
    total += opens.take();
  }
  // Sixteen lookups, one open: the first fills the cache and the other fifteen use it.
  EXPECT_EQ(total, 1);

  writer.setDouble("gridSpacing", 160);  // another instance, as another process would
  // The replacement has another inode, so the cached identity no longer matches and the reader
  // parses again, though its cache was settled.
  EXPECT_EQ(reader.doubleForKey("gridSpacing"), 160);
}

TEST_F(FilePreferencesDomainTest, AChangeThatLeavesTheFileLookingAsBeforeIsSeen) {
  FilePreferencesDomain domain(file);
  domain.setDouble("gridSpacing", 140);
  // This read fills the cache moments after the write, so the entry is not settled and must not be
  // used even if the next stat finds the same identity.
  EXPECT_EQ(domain.doubleForKey("gridSpacing"), 140);
  // Rewritten in place at once: the same inode and size, the times at most a clock tick on.
  std::string text = readText(file);
  text.replace(text.find("140"), 3, "150");
  writeText(file, text);
  EXPECT_EQ(domain.doubleForKey("gridSpacing"), 150);
}

// Each write of the child below leaves a blob whose length and bytes tell whether it was
// written whole.
Bytes blobFor(unsigned round) {
  // The fill stays within 0 to 250 and also sets the length: round 252 gives fill 1 and 4096 + 37
  // = 4133 bytes.
  const std::uint8_t fill = static_cast<std::uint8_t>(round % 251);
  return Bytes(4096 + 37 * fill, fill);
}

bool blobIsWhole(const Bytes& blob) {
  // The first byte names the fill, and so the length as well. A blob cut short or mixed from two
  // rounds differs from the one rebuilt from it.
  return !blob.empty() && blob == blobFor(blob[0]);
}

// Runs in the child and never returns; it ends by the parent's SIGKILL. The byte on the pipe tells
// the parent that the domain exists and writing is about to start.
[[noreturn]] void writeForever(const fs::path& file, int readyPipe) {
  FilePreferencesDomain domain(file);
  const char ready = 'r';
  if (::write(readyPipe, &ready, 1) != 1) ::_exit(2);
  for (unsigned round = 0;; ++round) {
    domain.setData("blob", blobFor(round));
    domain.setDouble("round", round);
    // 50 rotating keys with texts of 0 to 299 characters vary the size of the file from write to
    // write.
    domain.setString("key" + std::to_string(round % 50), std::string(round % 300, 'x'));
  }
}

TEST_F(FilePreferencesDomainTest, KilledWriterNeverLeavesAFileThatDoesNotParse) {
  constexpr int kKills = 200;
  // Every kill lands while the file exists, most of them in the middle of replacing it. The
  // delays span a few writes however fast this machine writes.
  const auto started = std::chrono::steady_clock::now();
  {
    FilePreferencesDomain seed(file);
    for (int i = 0; i < 5; ++i) seed.setData("blob", blobFor(0));
  }
  const auto writeMicroseconds = std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - started).count() / 5;
  std::mt19937 random(20240611);
  // Four times the measured average, but at least 2000: an average of 1000 gives delays of 0 to
  // 4000 microseconds, one of 300 gives 0 to 2000.
  std::uniform_int_distribution<long> delayMicroseconds(
      0, std::max<long>(2000, 4 * static_cast<long>(writeMicroseconds)));
  for (int kill = 0; kill < kKills; ++kill) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeEnds[0]);
      writeForever(file, pipeEnds[1]);
    }
    ::close(pipeEnds[1]);
    char ready = 0;
    // Waits for the child's byte. The parent has closed its own writing end, so if the child dies
    // first, read returns 0 and the test fails instead of hanging.
    ASSERT_EQ(::read(pipeEnds[0], &ready, 1), 1);
    ::close(pipeEnds[0]);
    ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that ended by itself, through an exception for example, would leave nothing for the
    // kill to interrupt, so that counts as a failure.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended early";

    const std::string text = readText(file);
    // Parsed directly, because the domain reads a corrupt file as empty and would hide the damage.
    ASSERT_TRUE(parsePreferencesText(text)) << "after kill " << kill << ":\n" << text;
    FilePreferencesDomain reader(file);
    if (std::optional<Bytes> blob = reader.dataForKey("blob")) {
      ASSERT_TRUE(blobIsWhole(*blob)) << "after kill " << kill;
    }
  }

  // The next write clears the temporary files that killed writers left behind.
  FilePreferencesDomain domain(file);
  // A key not stored before, so the write really replaces the file. One that changes nothing
  // returns before the replacement and would clear nothing.
  domain.setBool("done", true);
  for (const std::string& name : namesIn(file.parent_path())) {
    EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
  }
  EXPECT_TRUE(domain.boolForKey("done"));
}

TEST_F(FilePreferencesDomainTest, TwoProcessesWritingDistinctKeysLoseNone) {
  constexpr int kKeysEach = 500;
  // Runs in a child. _exit ends the process there, without returning into the test or flushing
  // output buffers copied from the parent.
  const auto writeKeys = [this](char process) {
    FilePreferencesDomain domain(file);
    for (int i = 0; i < kKeysEach; ++i) {
      // Every call reads, changes and replaces the whole file. Were the read not under the lock,
      // one process could write back an object that lacks the key the other had just added.
      domain.setDouble(std::string(1, process) + std::to_string(i), i);
    }
    ::_exit(0);
  };
  pid_t children[2];
  const char names[2] = {'a', 'b'};
  for (int n = 0; n < 2; ++n) {
    children[n] = ::fork();
    ASSERT_GE(children[n], 0);
    // writeKeys does not return, so only the parent goes on to fork the second child.
    if (children[n] == 0) writeKeys(names[n]);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // One parse of the file instead of a thousand reads, each of which parses it again.
  const std::optional<nlohmann::json> object = parsePreferencesText(readText(file));
  ASSERT_TRUE(object);
  // The keys are "a0" to "a499" and "b0" to "b499". An exact count of 1000 shows that none was
  // lost and nothing else got in.
  EXPECT_EQ(object->size(), 2u * kKeysEach);
  for (char process : names) {
    for (int i = 0; i < kKeysEach; ++i) {
      const std::string key = std::string(1, process) + std::to_string(i);
      const auto member = object->find(key);
      ASSERT_NE(member, object->end()) << key;
      ASSERT_EQ(decodePreferenceValue(*member), PreferenceValue(double(i))) << key;
    }
  }
}

}  // namespace
}  // namespace tessary
