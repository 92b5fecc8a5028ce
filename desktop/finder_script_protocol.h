// The three scripts through which the system reads and changes the desktop, and the
// readers of their results. The texts are fixed byte for byte: the desktop host recognises
// exactly these forms, and reads them with the fixed pieces below. Pure functions, callable
// from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/desktop_model.h"
#include "core/queue_planner.h"
#include "desktop/finder_desktop_error.h"

namespace tessary {

// The fixed pieces of the three scripts. Lines end with a single line feed, indentation is
// four spaces a level, no script ends with a line feed. A parameterised script is
//   head + item + (separator + item)... + separator + tail.
namespace script_text {

inline constexpr std::string_view kAliasOpen = "(POSIX file \"";
inline constexpr std::string_view kAliasClose = "\" as alias)";
inline constexpr std::string_view kItemSeparator = "\n";

inline constexpr std::string_view kListing =
    "tell application \"Finder\"\n"
    "    set itemPaths to {}\n"
    "    repeat with desktopItem in (get every item of desktop)\n"
    "        try\n"
    "            set end of itemPaths to POSIX path of (desktopItem as alias)\n"
    "        end try\n"
    "    end repeat\n"
    "end tell\n"
    "return my join(itemPaths, \"|\")\n"
    "\n"
    "on join(theItems, delimiter)\n"
    "    set AppleScript's text item delimiters to delimiter\n"
    "    set joinedItems to theItems as text\n"
    "    set AppleScript's text item delimiters to \"\"\n"
    "    return joinedItems\n"
    "end join";

inline constexpr std::string_view kQueryHead = "set desktopItemAliases to {}\n";
inline constexpr std::string_view kQueryItemOpen = "try\n    set end of desktopItemAliases to ";
inline constexpr std::string_view kQueryItemClose =
    "\n"
    "on error\n"
    "    set end of desktopItemAliases to missing value\n"
    "end try";
inline constexpr std::string_view kQueryTail =
    "tell application \"Finder\"\n"
    "    set positionLines to {}\n"
    "    repeat with desktopItemAlias in desktopItemAliases\n"
    "        try\n"
    "            set {xPosition, yPosition} to desktop position of (contents of desktopItemAlias)\n"
    "            set end of positionLines to ((xPosition as text) & \",\" & (yPosition as text))\n"
    "        on error\n"
    "            set end of positionLines to \"\"\n"
    "        end try\n"
    "    end repeat\n"
    "end tell\n"
    "return my join(positionLines, \"|\")\n"
    "\n"
    "on join(theItems, delimiter)\n"
    "    set AppleScript's text item delimiters to delimiter\n"
    "    set joinedItems to theItems as text\n"
    "    set AppleScript's text item delimiters to \"\"\n"
    "    return joinedItems\n"
    "end join";

inline constexpr std::string_view kPlacementHead =
    "set targetAliases to {}\n"
    "set targetXs to {}\n"
    "set targetYs to {}\n";
inline constexpr std::string_view kPlacementItemOpen = "try\n    set end of targetAliases to ";
inline constexpr std::string_view kPlacementItemX = "\n    set end of targetXs to ";
inline constexpr std::string_view kPlacementItemY = "\n    set end of targetYs to ";
inline constexpr std::string_view kPlacementItemClose = "\nend try";
inline constexpr std::string_view kPlacementTail =
    "repeat with placementIndex from 1 to count of targetAliases\n"
    "    set targetAlias to item placementIndex of targetAliases\n"
    "    set targetX to item placementIndex of targetXs\n"
    "    set targetY to item placementIndex of targetYs\n"
    "    tell application \"Finder\"\n"
    "        try\n"
    "            set desktop position of targetAlias to {targetX, targetY}\n"
    "        end try\n"
    "    end tell\n"
    "end repeat";

// The separators of the results.
inline constexpr char kResultSeparator = '|';
inline constexpr char kCoordinateSeparator = ',';

}  // namespace script_text

// The whole text as one finite number in the usual decimal notation: an optional "-", digits
// with an optional decimal point, an optional exponent. No spaces, no "+" in front, no "inf",
// "nan" or hexadecimal form; a value beyond the range of a double is no number. Used for the
// results of the scripts and, by the desktop host, for the numbers written into them.
std::optional<double> readDecimalNumber(std::string_view text);

// `(POSIX file "<escaped path>" as alias)`. Throws FinderDesktopError::invalidFileURL.
std::string aliasLiteral(const URL& url);
// Whether aliasLiteral can write url: a file URL whose path holds no control character.
bool isScriptablePath(const URL& url);

// "%.15g" under the POSIX locale. REQUIRES: value is finite.
std::string coordinateText(double value);

// The five-line statement of the placement script for one placement. Throws
// invalidPosition (tested first) or invalidFileURL.
std::string placementStatement(const DesktopPlacement& placement);

// The fixed listing script.
const std::string& listingScript();
// The desktop items' paths, "|"-separated, as file URLs in the given order. Empty pieces
// are dropped, and so is a piece that is not an absolute path (it names no file).
std::vector<URL> readListingResult(std::string_view result);

// REQUIRES: urls is not empty. Throws invalidFileURL.
std::string positionQueryScript(const std::vector<URL>& urls);
// Throws invalidDesktopState when the piece count differs from urls.size().
PositionMap readPositionQueryResult(std::string_view result, const std::vector<URL>& urls);

// REQUIRES: placements is not empty. Throws invalidPosition or invalidFileURL.
std::string placementScript(const std::vector<DesktopPlacement>& placements);

}  // namespace tessary
