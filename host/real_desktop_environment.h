// Where a real desktop of this user keeps its things: the Desktop folder, the configuration
// folder, the user's name (for the volume folders) and id (for finding its processes).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tessary::host {

struct RealDesktopEnvironment {
  std::filesystem::path desktopFolder;  // XDG_DESKTOP_DIR
  std::filesystem::path configHome;     // XDG_CONFIG_HOME
  std::string userName;
  unsigned long uid = 0;

  // /media/USER and /run/media/USER, where removable volumes are mounted.
  std::vector<std::filesystem::path> volumeFolders() const {
    return {std::filesystem::path("/media") / userName,
            std::filesystem::path("/run/media") / userName};
  }
};

}  // namespace tessary::host
