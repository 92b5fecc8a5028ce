// The inotify events of the Desktop monitor: reading them from the bytes of one read(2), and
// telling which entries joined the folder. Pure; one RenamePairing per monitor thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace tessary {

struct DirectoryEvent {
  std::uint32_t mask = 0;
  std::uint32_t cookie = 0;
  std::string name;  // empty for events of the folder itself
};

// Whether the event is a change of the folder's entries or of the folder itself: an entry
// created, deleted or moved, the folder's own attributes changed, the folder deleted, moved or
// unmounted, or events lost to an overflow. A change of the attributes of an entry inside the
// folder (touch, chmod; the kernel reports it as IN_ATTRIB with the entry's name) and a closed
// or modified file are not.
bool isFolderChange(const DirectoryEvent& event);

// Appends the whole events in buffer (what one read(2) of an inotify descriptor returned);
// a truncated last event is dropped.
void appendDirectoryEvents(const char* buffer, std::size_t length, std::vector<DirectoryEvent>& out);

// Pairs the two halves of a rename within the folder by their cookie: such a rename is no
// arrival. The kernel queues IN_MOVED_FROM and IN_MOVED_TO of one rename back to back, so the
// second half is in the same delivery or, when a read ended between them, in the next one.
// Unmatched IN_MOVED_FROM cookies are therefore kept for one more delivery and then dropped
// (the entry left the folder); an IN_MOVED_TO without a known cookie came from elsewhere and
// is an arrival, as is every IN_CREATE.
class RenamePairing {
 public:
  // The names that joined the folder in this delivery, in event order.
  std::vector<std::string> arrivals(const std::vector<DirectoryEvent>& delivery);

 private:
  std::unordered_set<std::uint32_t> previous_;
};

}  // namespace tessary
