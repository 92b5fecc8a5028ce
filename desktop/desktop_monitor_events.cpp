// Reading inotify event records and pairing renames.
#include "desktop/desktop_monitor_events.h"

#include <sys/inotify.h>

#include <cstring>

namespace tessary {

// Turns the bytes of a read into DirectoryEvent values and classifies them, with no system calls
// of its own. appendDirectoryEvents adds to out without clearing it, so several reads can build
// one batch for isFolderChange and RenamePairing::arrivals. Only the pairing keeps state between
// calls, so batches must reach it in the order they were read.
void appendDirectoryEvents(const char* buffer, std::size_t length, std::vector<DirectoryEvent>& out) {
  std::size_t offset = 0;
  while (offset + sizeof(inotify_event) <= length) {
    inotify_event header;
    std::memcpy(&header, buffer + offset, sizeof header);
    const std::size_t nameOffset = offset + sizeof header;
    // The loop condition keeps nameOffset within length, so this unsigned subtraction cannot wrap.
    if (header.len > length - nameOffset) break;
    const char* name = buffer + nameOffset;
    out.push_back(DirectoryEvent{header.mask, header.cookie,
                                 std::string(name, ::strnlen(name, header.len))});
    offset = nameOffset + header.len;
  }
}

bool isFolderChange(const DirectoryEvent& event) {
  constexpr std::uint32_t kEntryChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
  constexpr std::uint32_t kFolderChanges = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_Q_OVERFLOW;
  if ((event.mask & (kEntryChanges | kFolderChanges)) != 0) return true;
  return (event.mask & IN_ATTRIB) != 0 && event.name.empty();
}

std::vector<std::string> RenamePairing::arrivals(const std::vector<DirectoryEvent>& delivery) {
  std::unordered_set<std::uint32_t> current;
  std::vector<std::string> names;
  for (const DirectoryEvent& event : delivery) {
    if ((event.mask & IN_MOVED_FROM) != 0) {
      current.insert(event.cookie);
    } else if ((event.mask & IN_MOVED_TO) != 0) {
      // The current delivery is searched first; a match there short-circuits and leaves previous_
      // alone.
      if (current.erase(event.cookie) == 0 && previous_.erase(event.cookie) == 0) {
        names.push_back(event.name);
      }
    } else if ((event.mask & IN_CREATE) != 0) {
      names.push_back(event.name);
    }
  }
  previous_ = std::move(current);
  return names;
}

}  // namespace tessary
