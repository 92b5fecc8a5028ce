// The desktop inventory: the entries of the Desktop folder with their dates, followed by the
// items the desktop shows that are not in the folder (mounted disks, as volumes).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/date.h"
#include "core/desktop_model.h"
#include "core/url.h"

namespace tessary {

struct DesktopResourceValues {
  std::optional<Date> addedToDirectoryDate;
  std::optional<Date> creationDate;
  bool isHidden = false;
  bool isDirectory = false;
  std::optional<Date> modificationDate{};
  std::optional<std::uint64_t> size{};  // none for a directory
};

class DesktopResourceReading {
 public:
  virtual ~DesktopResourceReading() = default;
  DesktopResourceReading() = default;
  DesktopResourceReading(const DesktopResourceReading&) = delete;
  DesktopResourceReading& operator=(const DesktopResourceReading&) = delete;

  // The values of one entry, in one request. Throws std::system_error (the errno of the
  // failed request). Calling thread.
  virtual DesktopResourceValues resourceValues(const URL& url) = 0;

  // Called by loadItems once every entry of the folder listing has been read without a
  // failure, so a reader that keeps something per pass (the date-added record's pruning) can
  // close the pass. Never throws; does nothing unless overridden. Calling thread.
  virtual void finishPass() {}
};

using URLProvider = std::function<std::vector<URL>()>;

struct DesktopInventory {
  URLProvider urlProvider;                          // the Desktop folder's entries
  std::shared_ptr<DesktopResourceReading> resourceReader;
  URLProvider desktopItemProvider;                  // what the desktop shows
  std::optional<URL> desktopDirectoryURL;           // the Desktop folder itself

  // Throws the first failure of a provider or of resourceValues, unchanged. Calls
  // resourceReader->finishPass() after the last entry was read, before desktopItemProvider.
  // The folder's entries and what the desktop shows meet under one resolution of the folder:
  // a shown item whose folder is the Desktop folder by another path (a symbolic link on
  // either side) is the entry of its name, and that entry takes the desktop's URL, by which
  // its icon is asked for and moved.
  std::vector<DesktopItem> loadItems() const;
};

// The current user's home directory (getpwuid_r), as a directory URL; nothing when the user
// database has none.
std::optional<URL> userHomeDirectoryURL();

// Whether candidate is the user's Desktop folder: its canonical path equals that of
// desktopDirectory, or that of "Desktop" inside home. Never fails.
bool isDesktopDirectory(const URL& candidate, const URL& desktopDirectory,
                        const std::optional<URL>& home);

}  // namespace tessary
