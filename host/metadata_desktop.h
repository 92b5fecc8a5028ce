// The surface of a GTK desktop that keeps icon positions in file metadata (Nemo, Caja): the
// common part of both. Items are the visible entries of the Desktop folder, sorted by name
// (bytewise), then, when the desktop shows volumes, the mounted volumes under the volume
// folders (/media/$USER, /run/media/$USER), sorted by name; folders and volumes end with "/".
// A position is the centre of the icon image in desktop coordinates; the desktop stores the
// image's top-left corner in whole pixels, so a point set reads back rounded to whole pixels.
// Setting positions quits the desktop, stores every position with its timestamp, and starts
// the desktop again, once per batch. Main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "host/desktop_process.h"
#include "host/desktop_surface.h"
#include "host/display_layout.h"
#include "host/gio_metadata.h"
#include "host/icon_position.h"

namespace tessary::host {

// What differs between the desktops.
struct MetadataDesktopTraits {
  std::string name;             // backend name, "nemo"
  std::string title;            // for messages, "Nemo's desktop (nemo-desktop)"
  std::string positionKey;      // "nemo-icon-position"
  std::string timestampKey;     // "nemo-icon-position-timestamp"
  std::string monitorKey;       // "monitor"; empty: corners count from the screen's corner
  std::string layoutGroup;      // key-file group of the desktop's layout, "{monitor}" replaced
  std::string autoLayoutKey;    // key in layoutGroup: "true" when the desktop arranges itself
  bool autoLayoutByDefault = false;  // what a missing autoLayoutKey means
  std::string enableAdvice;     // what the user does when the desktop arranges itself
  double iconSize = 48;         // side of the icon image, in pixels
};

struct MetadataDesktopParts {
  std::filesystem::path desktopFolder;
  std::vector<std::filesystem::path> volumeFolders;
  bool volumesVisible = false;
  std::unique_ptr<MetadataStoring> files;     // subjects: file paths
  std::unique_ptr<MetadataStoring> desktop;   // the desktop's key file; subjects: groups
  std::unique_ptr<DesktopProcessControlling> process;
  std::unique_ptr<DisplayLayoutReading> display;
  std::function<long long()> now;             // seconds since the epoch
};

class MetadataDesktopSurface : public DesktopSurface {
 public:
  MetadataDesktopSurface(MetadataDesktopTraits traits, MetadataDesktopParts parts);

  std::vector<std::string> itemPaths() override;
  std::optional<Point> position(const std::string& path) override;
  // One listing and at most one read of the display for the whole batch.
  std::vector<std::optional<Point>> positions(const std::vector<std::string>& paths) override;
  void setPositions(const std::vector<std::pair<std::string, Point>>& placements) override;
  std::string name() const override { return traits_.name; }
  std::vector<Screen> screens() override { return screensOf(parts_.display->displayLayout()); }

 private:
  struct Item {
    std::string path;     // as listed, "/" at the end of folders and volumes
    bool isVolume = false;
  };
  std::vector<Item> items() const;
  // The items by their path without the final "/".
  std::map<std::string, Item, std::less<>> itemsByKey() const;
  // The point of an item; the display is read (into layout) only when a stored point needs it.
  std::optional<Point> positionOf(const Item& item, std::optional<DisplayLayout>& layout);
  MetadataStoring& storeOf(const Item& item);
  std::string subjectOf(const Item& item) const;
  IconFrame frameOf(const DisplayLayout& layout, long long monitor) const;
  void requireManualLayout(const DisplayLayout& layout);

  MetadataDesktopTraits traits_;
  MetadataDesktopParts parts_;
};

// The key-file group of a mounted volume's icon: its name with "/" turned into "-", then
// ".volume", as GTK desktops name the icons of mounts.
std::string volumeGroup(const std::string& volumeName);

}  // namespace tessary::host
