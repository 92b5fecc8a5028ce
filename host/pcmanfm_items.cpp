// pcmanfm's desktop items file: the strict reader, the change of one icon's lines, and the
// file behind the metadata interface.
#include "host/pcmanfm_items.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <system_error>

#include "base/atomic_file.h"
#include "base/small_file.h"
#include "desktop/finder_desktop_error.h"

namespace tessary::host {
namespace {

// pcmanfm's file holds one small group per icon; far below this.
constexpr std::size_t kItemsFileLimit = 4 * 1024 * 1024;

constexpr std::string_view kAllGroup = "*";

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool hasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// The key of a "key=value" line; nothing when the line is not one.
std::optional<std::string_view> keyOf(std::string_view line) {
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view key = trimmed(line.substr(0, equals));
  if (key.empty()) return std::nullopt;
  return key;
}

std::optional<long long> wholeNumber(std::string_view text) {
  text = trimmed(text);
  long long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

bool PcmanfmItems::canName(std::string_view name) {
  return !name.empty() && name != kAllGroup && name.find_first_of("[]") == std::string_view::npos &&
         !hasControl(name);
}

std::optional<PcmanfmItems> PcmanfmItems::parse(std::string_view text) {
  PcmanfmItems items;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view bare = trimmed(line);
    if (hasControl(bare)) return std::nullopt;
    if (bare.empty() || bare.front() == '#') {
      if (items.groups_.empty()) {
        items.preamble_.emplace_back(line);
      } else {
        items.groups_.back().lines.emplace_back(line);
      }
      continue;
    }
    if (bare.front() == '[') {
      if (bare.back() != ']') return std::nullopt;
      const std::string_view name = bare.substr(1, bare.size() - 2);
      if ((name != kAllGroup && !canName(name)) || items.groupNamed(name) != nullptr) {
        return std::nullopt;
      }
      items.groups_.push_back({std::string(name), {}});
      continue;
    }
    if (items.groups_.empty() || !keyOf(bare)) return std::nullopt;
    items.groups_.back().lines.emplace_back(line);
  }
  return items;
}

PcmanfmItems::Group* PcmanfmItems::groupNamed(std::string_view name) {
  const auto found = std::find_if(groups_.begin(), groups_.end(),
                                  [&](const Group& group) { return group.name == name; });
  return found == groups_.end() ? nullptr : &*found;
}

const PcmanfmItems::Group* PcmanfmItems::groupNamed(std::string_view name) const {
  return const_cast<PcmanfmItems*>(this)->groupNamed(name);
}

std::optional<StoredIconPosition> PcmanfmItems::position(std::string_view name) const {
  const Group* group = groupNamed(name);
  if (group == nullptr) return std::nullopt;
  std::optional<long long> x;
  std::optional<long long> y;
  for (const std::string& line : group->lines) {
    const auto key = keyOf(trimmed(line));
    if (!key) continue;
    // As GLib reads a key file, a later line of a key wins.
    const std::string_view value = trimmed(line).substr(trimmed(line).find('=') + 1);
    if (*key == "x") x = wholeNumber(value);
    if (*key == "y") y = wholeNumber(value);
  }
  if (!x || !y) return std::nullopt;
  return StoredIconPosition{*x, *y};
}

void PcmanfmItems::setKey(Group& group, std::string_view key, std::string_view value) {
  const std::string entry = std::string(key) + "=" + std::string(value);
  std::string* last = nullptr;
  for (std::string& line : group.lines) {
    if (keyOf(trimmed(line)) == key) last = &line;
  }
  if (last != nullptr) {
    *last = entry;
    return;
  }
  // After the group's last line that is not blank.
  auto at = group.lines.end();
  while (at != group.lines.begin() && trimmed(*(at - 1)).empty()) --at;
  group.lines.insert(at, entry);
}

void PcmanfmItems::setPosition(std::string_view name, StoredIconPosition corner) {
  if (groupNamed(kAllGroup) == nullptr) groups_.insert(groups_.begin(), {std::string(kAllGroup), {}});
  Group* group = groupNamed(name);
  if (group == nullptr) {
    groups_.push_back({std::string(name), {}});
    group = &groups_.back();
  }
  setKey(*group, "x", std::to_string(corner.x));
  setKey(*group, "y", std::to_string(corner.y));
}

std::string PcmanfmItems::text() const {
  std::string out;
  for (const std::string& line : preamble_) out += line + "\n";
  for (const Group& group : groups_) {
    // A blank line between groups, as GLib writes them, unless one is there already.
    if (!out.empty() && !out.ends_with("\n\n")) out += "\n";
    out += "[" + group.name + "]\n";
    for (const std::string& line : group.lines) out += line + "\n";
  }
  return out;
}

std::optional<std::string> pcmanfmProfileOf(std::string_view arguments) {
  std::vector<std::string_view> words;
  while (!arguments.empty()) {
    const auto end = arguments.find('\0');
    words.push_back(arguments.substr(0, end));
    arguments = end == std::string_view::npos ? std::string_view{} : arguments.substr(end + 1);
  }
  std::optional<std::string_view> profile;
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
      profile->find('/') != std::string_view::npos || hasControl(*profile)) {
    return std::nullopt;
  }
  return std::string(*profile);
}

PcmanfmItems PcmanfmItemsFile::load() const {
  int error = 0;
  const auto text = readSmallRegularFile(file_, kItemsFileLimit, error);
  if (!text) {
    if (error == ENOENT) return *PcmanfmItems::parse("");
    throw FinderDesktopError::scriptFailed("cannot read " + file_.string() + ": " +
                                           std::generic_category().message(error));
  }
  auto items = PcmanfmItems::parse(*text);
  if (!items) {
    throw FinderDesktopError::scriptFailed(file_.string() +
                                           " is not a desktop items file of pcmanfm");
  }
  return std::move(*items);
}

std::map<std::string, std::string> PcmanfmItemsFile::read(const std::string& path,
                                                          const std::vector<std::string>& names) {
  std::map<std::string, std::string> values;
  if (std::find(names.begin(), names.end(), kPositionKey) == names.end()) return values;
  const std::string name = std::filesystem::path(path).filename().string();
  if (!PcmanfmItems::canName(name)) return values;
  if (const auto corner = load().position(name)) values[kPositionKey] = formatIconPosition(*corner);
  return values;
}

void PcmanfmItemsFile::write(const std::string& path, const MetadataAttributes& attributes) {
  const std::string name = std::filesystem::path(path).filename().string();
  if (!PcmanfmItems::canName(name)) return;
  PcmanfmItems items = load();
  bool changed = false;
  for (const auto& [key, value] : attributes) {
    const auto corner = key == kPositionKey ? parseIconPosition(value) : std::nullopt;
    if (!corner) {
      throw FinderDesktopError::scriptFailed("cannot store " + key + " of " + path + " in " +
                                             file_.string());
    }
    items.setPosition(name, *corner);
    changed = true;
  }
  if (!changed) return;
  try {
    replaceFileAtomically(file_, items.text(), S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
  } catch (const std::system_error& error) {
    throw FinderDesktopError::scriptFailed("cannot store the icon positions in " +
                                           file_.string() + ": " + error.code().message());
  }
}

void PcmanfmItemsFile::requireWritable(const std::string&) {
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  if (error) {
    throw FinderDesktopError::scriptFailed("cannot create " + file_.parent_path().string() +
                                           ": " + error.message());
  }
  (void)load();
}

}  // namespace tessary::host
