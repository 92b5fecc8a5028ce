// The folder chooser: a modal panel in which the user picks the Desktop folder.
#pragma once

#include <optional>
#include <string>

#include "core/url.h"

namespace tessary {

struct FolderChooserRequest {
  std::string message;                  // shown above the folders
  std::string prompt;                   // the confirming button's title
  std::optional<URL> startDirectory;    // where the panel opens
  // Only one folder can be chosen, and files cannot be chosen.
};

class FolderChoosing {
 public:
  virtual ~FolderChoosing() = default;
  FolderChoosing() = default;
  FolderChoosing(const FolderChoosing&) = delete;
  FolderChoosing& operator=(const FolderChoosing&) = delete;

  // Blocks until the user closes the chooser. The chosen folder, or nothing when the user
  // cancelled or no folder came back. Main thread.
  virtual std::optional<URL> chooseFolder(const FolderChooserRequest& request) = 0;
};

}  // namespace tessary
