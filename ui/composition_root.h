// The one place where the controller and its outside world are put together from the
// concrete pieces of every layer. Main thread, once per process.
#pragma once

#include <memory>

#include "app/folder_chooser.h"
#include "app/main_queue.h"
#include "app/tessary_controller.h"

namespace tessary {

// The ui's own seams, made before the controller.
struct UiSeams {
  std::shared_ptr<MainQueue> mainQueue;
  std::shared_ptr<FolderChoosing> folderChooser;
};

// The controller of this process, over the user's preferences file, bookmarks, autostart
// entry, journal and the desktop backend chosen for this session. Never fails: a piece that
// cannot be set up falls back as its own layer describes.
std::shared_ptr<TessaryController> composeController(const UiSeams& seams);

}  // namespace tessary
