// The desktop items file of pcmanfm or pcmanfm-qt behind the metadata interface: subjects are
// the paths of Desktop entries (the file's name names its group), one attribute "position" =
// "x,y". A missing file has no positions; an unreadable one fails reading and writing. A file
// whose name cannot be a group is left out: it reads as unplaced and writing it stores
// nothing. Writing replaces the file atomically. Items is the file's text type (PcmanfmItems,
// PcmanfmQtItems): static parse(text), canName(name) and kProgram, position(name),
// setPosition(name, corner) and text(). Main thread.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "desktop/finder_desktop_error.h"
#include "host/gio_metadata.h"
#include "host/icon_position.h"
#include "host/key_file_text.h"

namespace tessary::host {

template <typename Items>
class DesktopItemsFile final : public MetadataStoring {
 public:
  static constexpr const char* kPositionKey = "position";

  explicit DesktopItemsFile(std::filesystem::path file) : file_(std::move(file)) {}

  std::map<std::string, std::string> read(const std::string& path,
                                          const std::vector<std::string>& names) override {
    std::map<std::string, std::string> values;
    if (std::find(names.begin(), names.end(), kPositionKey) == names.end()) return values;
    const std::string name = std::filesystem::path(path).filename().string();
    if (!Items::canName(name)) return values;
    if (const auto corner = load().position(name)) {
      values[kPositionKey] = formatIconPosition(*corner);
    }
    return values;
  }

  void write(const std::string& path, const MetadataAttributes& attributes) override {
    const std::string name = std::filesystem::path(path).filename().string();
    if (!Items::canName(name)) return;
    Items items = load();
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
    if (changed) storeDesktopKeyFile(file_, items.text());
  }

  // Creates the file's folder when missing; fails when it cannot, or when the file is there
  // but cannot be read as the desktop's.
  void requireWritable(const std::string&) override {
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    if (error) {
      throw FinderDesktopError::scriptFailed("cannot create " + file_.parent_path().string() +
                                             ": " + error.message());
    }
    (void)load();
  }

 private:
  // The desktop's file holds one small group per icon; far below this.
  static constexpr std::size_t kFileLimit = 4 * 1024 * 1024;

  // The file's items; an empty file's when it is missing. Throws when it cannot be read.
  Items load() const {
    auto items = Items::parse(readDesktopKeyFile(file_, kFileLimit));
    if (!items) {
      throw FinderDesktopError::scriptFailed(file_.string() + " is not a desktop items file of " +
                                             Items::kProgram);
    }
    return std::move(*items);
  }

  std::filesystem::path file_;
};

}  // namespace tessary::host
