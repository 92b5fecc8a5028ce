// The desktop host: what plays Finder and the AppleScript engine on Linux. It reads a script
// with the strict script reader and carries out the one operation the script asks for on a
// desktop surface, with the effects the protocol's texts rely on: a path that does not exist
// cannot be made into an alias (its position reads as an empty piece, its placement is
// skipped), an existing path that is no desktop item has no position. It evaluates nothing
// else in the text. One script at a time, on the calling thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/finder_desktop_client.h"
#include "host/desktop_surface.h"
#include "host/path_existence.h"

namespace tessary::host {

// How AppleScript writes a number as text: a whole number without a decimal point, any
// other value as the shortest text that reads back to the same double.
std::string numberText(double value);

class DesktopHost final : public ScriptEngine {
 public:
  using FileExistence = std::function<bool(const std::string& path)>;

  // Without fileExists, the surface's own existing... operations decide what exists (by
  // default the file system, pathsExist); with it, fileExists is asked of every path.
  explicit DesktopHost(std::shared_ptr<DesktopSurface> surface, FileExistence fileExists = {});

  // Returns the script's result text (the placement script's is empty). Throws
  // FinderDesktopError::invalidScript for a text that is not one of the protocol's scripts
  // (nothing runs then), and scriptFailed, with a description of what failed, when the
  // surface fails.
  std::string execute(std::string_view source) override;

 private:
  std::string listing();
  std::string positionsOf(const std::vector<std::string>& paths);
  std::string place(const std::vector<std::pair<std::string, Point>>& placements);

  std::shared_ptr<DesktopSurface> surface_;
  PathsExistence pathsExist_;  // empty: the surface decides
};

}  // namespace tessary::host
