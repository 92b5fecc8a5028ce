// Where a real desktop of this user keeps its things: the Desktop folder, the configuration
// folder, the user's name (for the volume folders) and session (for finding its processes).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/desktop_session.h"

namespace tessary::host {

struct RealDesktopEnvironment {
  std::filesystem::path desktopFolder;  // XDG_DESKTOP_DIR
  std::filesystem::path configHome;     // XDG_CONFIG_HOME
  std::string userName;
  DesktopSession session;

  // /media/USER and /run/media/USER, where removable volumes are mounted.
  std::vector<std::filesystem::path> volumeFolders() const {
    return {std::filesystem::path("/media") / userName,
            std::filesystem::path("/run/media") / userName};
  }
};

}  // namespace tessary::host
