// The three scripts through which the system reads and changes the desktop, and the
// readers of their results. The texts are fixed byte for byte: the desktop host recognises
// exactly these forms.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/desktop_model.h"
#include "core/queue_planner.h"
#include "desktop/finder_desktop_error.h"

namespace tessary {

// `(POSIX file "<escaped path>" as alias)`. Throws FinderDesktopError::invalidFileURL.
std::string aliasLiteral(const URL& url);

// "%.15g" under the POSIX locale. REQUIRES: value is finite.
std::string coordinateText(double value);

// The five-line statement of the placement script for one placement. Throws
// invalidPosition (tested first) or invalidFileURL.
std::string placementStatement(const DesktopPlacement& placement);

// The fixed listing script.
const std::string& listingScript();
// The desktop items' paths, "|"-separated, as file URLs in the given order.
std::vector<URL> readListingResult(std::string_view result);

// REQUIRES: urls is not empty. Throws invalidFileURL.
std::string positionQueryScript(const std::vector<URL>& urls);
// Throws invalidDesktopState when the piece count differs from urls.size().
PositionMap readPositionQueryResult(std::string_view result, const std::vector<URL>& urls);

// REQUIRES: placements is not empty. Throws invalidPosition or invalidFileURL.
std::string placementScript(const std::vector<DesktopPlacement>& placements);

}  // namespace tessary
