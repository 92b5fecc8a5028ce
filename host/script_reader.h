// The desktop host's reader of script text. It recognises exactly the three forms that the
// script protocol builds (the listing script, and the position query and placement scripts
// for one or more items) and reads their literals back: the alias paths with their two
// escapes undone, and the numbers. Nothing else in the text is interpreted; a path is data
// whatever it contains. Pure, callable from any thread, linear in the size of the text.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/geometry.h"

namespace tessary::host {

struct ListingRequest {
  friend bool operator==(const ListingRequest&, const ListingRequest&) = default;
};

// The paths of the position query, in script order.
struct PositionQueryRequest {
  std::vector<std::string> paths;

  friend bool operator==(const PositionQueryRequest&, const PositionQueryRequest&) = default;
};

// The paths and target points of the placement script, in script order.
struct PlacementRequest {
  std::vector<std::pair<std::string, Point>> placements;

  friend bool operator==(const PlacementRequest&, const PlacementRequest&) = default;
};

using ScriptRequest = std::variant<ListingRequest, PositionQueryRequest, PlacementRequest>;

// Throws FinderDesktopError::invalidScript for any text that is not one of the three forms:
// a byte changed outside a literal, a path literal with an escape other than \\ and \", an
// unescaped quote or a control character inside it, or a number that is not a finite
// decimal number. A decimal number just above the range of double, as the protocol writes the
// largest doubles (15 significant digits round DBL_MAX up), reads as that largest double.
ScriptRequest readScript(std::string_view source);

}  // namespace tessary::host
