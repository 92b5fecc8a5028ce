// The Finder client: each operation checks its guards, builds one script of the protocol,
// runs it through the runner and reads the result. Holds no state beyond its configuration
// and runner; one operation at a time, on the calling thread.
#include "desktop/finder_desktop_client.h"

#include "desktop/finder_script_protocol.h"

namespace tessary {
namespace {

// A NaN spacing fails too: it is not greater than zero.
void requireUsableSpacing(const FinderDesktopConfiguration& configuration) {
  if (!(configuration.gridSpacing > 0)) {
    throw FinderDesktopError::of(FinderDesktopError::Kind::invalidConfiguration);
  }
}

}  // namespace

std::vector<URL> FinderDesktopClient::desktopItemURLs() {
  return readListingResult(runner_->runScript(listingScript()));
}

PositionMap FinderDesktopClient::currentPositions(const std::vector<URL>& urls) {
  requireUsableSpacing(configuration_);
  if (urls.empty()) return {};
  const std::string script = positionQueryScript(urls);
  return readPositionQueryResult(runner_->runScript(script), urls);
}

void FinderDesktopClient::applyPlacements(const std::vector<DesktopPlacement>& placements) {
  requireUsableSpacing(configuration_);
  if (placements.empty()) return;
  const std::string script = placementScript(placements);
  runner_->runScript(script);
}

}  // namespace tessary
