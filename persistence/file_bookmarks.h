// File bookmarks: bytes that name a file or folder across restarts, by path and by identity
// (device, inode, birth time), and resolve back to it after a move or a rename.
#pragma once

#include <optional>

#include "core/url.h"
#include "persistence/preferences_domain.h"

namespace tessary {

struct ResolvedBookmark {
  URL url;
  bool isStale = false;  // the item was found elsewhere than at its stored path
};

class FileBookmarking {
 public:
  virtual ~FileBookmarking() = default;
  FileBookmarking() = default;
  FileBookmarking(const FileBookmarking&) = delete;
  FileBookmarking& operator=(const FileBookmarking&) = delete;

  // The bookmark of the item at url. Throws std::system_error (with the errno) when the item
  // does not exist or cannot be examined.
  virtual Bytes createBookmark(const URL& url) = 0;
  // The item the bookmark names: at its stored path when the same item is there, else an
  // entry of its old folder or of the Desktop folder that is the same item (stale). Nothing
  // when it cannot be found or the bytes do not parse. Never throws.
  virtual std::optional<ResolvedBookmark> resolveBookmark(const Bytes& bookmark) = 0;
  // Begin and end of access to a granted folder; no-ops on Linux.
  virtual void startAccessing(const URL& url) = 0;
  virtual void stopAccessing(const URL& url) = 0;
};

}  // namespace tessary
