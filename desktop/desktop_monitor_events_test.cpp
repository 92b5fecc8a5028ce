// Tests of the event records and the rename pairing, including the halves of a rename split
// across two deliveries, which real inotify produces only by chance.
#include "desktop/desktop_monitor_events.h"

#include <sys/inotify.h>

#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessary {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Feeds hand-built events and record bytes to the parser, the folder-change filter and the rename
// pairing, so no descriptor or real folder is involved. The first two tests are tables whose rows
// run under SCOPED_TRACE, which names the failing row. The last one lays out inotify records in a
// byte vector and parses it at two lengths. This helper takes the cookie last, defaulting to 0,
// because only moves need one.
DirectoryEvent event(std::uint32_t mask, std::string name, std::uint32_t cookie = 0) {
  return DirectoryEvent{mask, cookie, std::move(name)};
}

TEST(RenamePairingTest, CreatesAndMovesInArriveRenamesWithinDoNot) {
  struct Case {
    const char* name;
    std::vector<std::vector<DirectoryEvent>> deliveries;
    std::vector<std::vector<std::string>> arrivals;
  };
  // In the row for an old move out, cookie 5 is in previous_ after the first delivery, the second
  // replaces that set with an empty one, and the third finds no match, so "back" arrives.
  const Case cases[] = {
      {"create and move in",
       {{event(IN_CREATE, "a"), event(IN_CREATE | IN_ISDIR, "dir"), event(IN_MOVED_TO, "b", 7)}},
       {{"a", "dir", "b"}}},
      {"rename within one delivery",
       {{event(IN_MOVED_FROM, "old", 3), event(IN_MOVED_TO, "new", 3)}},
       {{}}},
      {"rename split across two deliveries",
       {{event(IN_CREATE, "a"), event(IN_MOVED_FROM, "old", 4)}, {event(IN_MOVED_TO, "new", 4)}},
       {{"a"}, {}}},
      {"an old unmatched move out is forgotten after one delivery",
       {{event(IN_MOVED_FROM, "gone", 5)}, {event(IN_ATTRIB, "")}, {event(IN_MOVED_TO, "back", 5)}},
       {{}, {}, {"back"}}},
      {"other cookies do not pair",
       {{event(IN_MOVED_FROM, "out", 1), event(IN_MOVED_TO, "in", 2)}},
       {{"in"}}},
      {"deletes, attributes and the folder itself are no arrivals",
       {{event(IN_DELETE, "x"), event(IN_ATTRIB, "y"), event(IN_DELETE_SELF, ""), event(IN_IGNORED, "")}},
       {{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One pairing per row: the deliveries of a row must share its state, while cookies left from
    // another row must not match.
    RenamePairing pairing;
    std::vector<std::vector<std::string>> arrivals;
    for (const auto& delivery : c.deliveries) arrivals.push_back(pairing.arrivals(delivery));
    EXPECT_EQ(arrivals, c.arrivals);
  }
}

TEST(DirectoryEventsTest, OnlyEntriesAddedRemovedOrRenamedAndTheFolderItselfAreChanges) {
  struct Case {
    const char* name;
    DirectoryEvent event;
    bool change;
  };
  // The IN_ATTRIB rows show that the empty name decides, not IN_ISDIR: that flag is set both for
  // the folder itself (true) and for a folder inside (false).
  const Case cases[] = {
      {"entry created", event(IN_CREATE, "a"), true},
      {"folder created inside", event(IN_CREATE | IN_ISDIR, "dir"), true},
      {"entry deleted", event(IN_DELETE, "a"), true},
      {"entry moved out", event(IN_MOVED_FROM, "a", 1), true},
      {"entry moved in", event(IN_MOVED_TO, "a", 1), true},
      {"the folder's own attributes", event(IN_ATTRIB | IN_ISDIR, ""), true},
      {"the folder deleted", event(IN_DELETE_SELF, ""), true},
      {"the folder moved", event(IN_MOVE_SELF, ""), true},
      {"the folder unmounted", event(IN_UNMOUNT, ""), true},
      {"events lost", event(IN_Q_OVERFLOW, ""), true},
      {"a file inside touched or chmodded", event(IN_ATTRIB, "a.txt"), false},
      {"a folder inside chmodded", event(IN_ATTRIB | IN_ISDIR, "dir"), false},
      {"a file inside written", event(IN_MODIFY, "a.txt"), false},
      {"a file inside closed", event(IN_CLOSE_WRITE, "a.txt"), false},
      {"the watch removed", event(IN_IGNORED, ""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isFolderChange(c.event), c.change);
  }
}

TEST(DirectoryEventsTest, ReadsWholeRecordsAndDropsATruncatedOne) {
  std::vector<char> buffer;
  // padded becomes the record's len and must be at least the name's length, or the unsigned
  // subtraction below wraps.
  auto append = [&](std::uint32_t mask, std::uint32_t cookie, const char* name, std::uint32_t padded) {
    inotify_event header{};
    header.mask = mask;
    header.cookie = cookie;
    header.len = padded;
    const auto* bytes = reinterpret_cast<const char*>(&header);
    buffer.insert(buffer.end(), bytes, bytes + sizeof header);
    const std::size_t nameLength = std::strlen(name);
    buffer.insert(buffer.end(), name, name + nameLength);
    buffer.insert(buffer.end(), padded - nameLength, '\0');
  };
  append(IN_CREATE, 0, "file.txt", 16);
  append(IN_ATTRIB, 0, "", 0);
  // Five characters of three UTF-8 bytes each make 15 bytes, followed by 17 NULs that must not end
  // up in the name.
  append(IN_MOVED_TO, 9, "新建文件夹", 32);
  const std::size_t whole = buffer.size();
  append(IN_DELETE, 0, "cut", 16);

  std::vector<DirectoryEvent> events;
  // With 16-byte headers the three whole records take 32 + 16 + 48 = 96 bytes and the fourth
  // brings 128. Passing 124 leaves 12 bytes for a len of 16, so the record is dropped although
  // only padding is cut off.
  appendDirectoryEvents(buffer.data(), buffer.size() - 4, events);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].name, "file.txt");
  EXPECT_EQ(events[1].mask, static_cast<std::uint32_t>(IN_ATTRIB));
  EXPECT_THAT(events[1].name, IsEmpty());
  EXPECT_EQ(events[2].cookie, 9u);
  EXPECT_EQ(events[2].name, "新建文件夹");

  // Parsing appends, so without this the second count would include the first three events.
  events.clear();
  appendDirectoryEvents(buffer.data(), whole, events);
  EXPECT_EQ(events.size(), 3u);
}

}  // namespace
}  // namespace tessary
