// pcmanfm's desktop items file: the strict reader and the change of one icon's lines.
#include "host/pcmanfm_items.h"

#include <algorithm>

namespace tessary::host {
namespace {

// Reads and changes icon corners in a key file, addressed by the file name of the icon, and
// separately finds the profile in a process's argument text. The parsed KeyFileText is the only
// state an object holds: parse fills it, position reads it, setPosition edits it in place and text
// writes it out again. The profile reader shares only the control character test with that.
constexpr std::string_view kAllGroup = "*";

// A group header of the file: pcmanfm's own "[*]", or an icon's.
bool canHead(std::string_view name) { return name == kAllGroup || PcmanfmItems::canName(name); }

}  // namespace

bool PcmanfmItems::canName(std::string_view name) {
  return !name.empty() && name != kAllGroup && name.find_first_of("[]") == std::string_view::npos &&
         !hasControlCharacter(name);
}

std::optional<PcmanfmItems> PcmanfmItems::parse(std::string_view text) {
  auto file = KeyFileText::parse(text, canHead);
  if (!file) return std::nullopt;
  return PcmanfmItems(std::move(*file));
}

std::optional<StoredIconPosition> PcmanfmItems::position(std::string_view name) const {
  // Both numbers must be there: a group with x but no y counts as unplaced, not as a corner with y
  // at 0.
  const auto x = file_.number(name, "x");
  const auto y = file_.number(name, "y");
  if (!x || !y) return std::nullopt;
  return StoredIconPosition{*x, *y};
}

void PcmanfmItems::setPosition(std::string_view name, StoredIconPosition corner) {
  file_.addGroup(kAllGroup, KeyFileText::NewGroup::atStart);
  file_.set(name, "x", std::to_string(corner.x));
  file_.set(name, "y", std::to_string(corner.y));
}

std::string PcmanfmItems::text() const { return file_.text(); }

std::optional<std::string> pcmanfmProfileOf(std::string_view arguments) {
  std::vector<std::string_view> words;
  // "pcmanfm\0-p\0work\0" gives three words: the final NUL leaves nothing behind it, so no empty
  // fourth word is added. An empty argument in the middle does stay as an empty word.
  while (!arguments.empty()) {
    const auto end = arguments.find('\0');
    words.push_back(arguments.substr(0, end));
    arguments = end == std::string_view::npos ? std::string_view{} : arguments.substr(end + 1);
  }
  std::optional<std::string_view> profile;
  // Starts at 1 to pass over the program's own name. There is no stop at the first match, so the
  // last profile option wins, and a "-p" with nothing after it is passed over.
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "--") break;
    if ((words[i] == "--profile" || words[i] == "-p") && i + 1 < words.size()) {
      profile = words[++i];
    } else if (words[i].starts_with("--profile=")) {
      profile = words[i].substr(10);
    }
  }
  if (!profile) return std::string("default");
  if (profile->empty() || *profile == "." || *profile == ".." ||
      profile->find('/') != std::string_view::npos || hasControlCharacter(*profile)) {
    return std::nullopt;
  }
  return std::string(*profile);
}

}  // namespace tessary::host
