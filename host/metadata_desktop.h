// The surface of a GTK desktop that keeps icon positions in file metadata (Nemo, Caja, the
// GNOME Shell desktop icons extension): the common part of them. Items are the visible
// entries of the Desktop folder, sorted by name (bytewise), then, when the desktop shows
// volumes, the mounted volumes under the volume folders (/media/$USER, /run/media/$USER),
// sorted by name; folders and volumes end with "/".
// A position is the centre of the icon image in desktop coordinates; the desktop stores the
// image's top-left corner in whole pixels, so a point set reads back rounded to whole pixels.
// A desktop that keeps a monitor with each corner (Nemo) gets the monitor that holds the point
// (the primary one when none does), and the corner counted from that monitor.
// A desktop that rounds icons to cells of its own grid reports them with its screens; there
// a point is stored as the corner of its cell and reads back as the centre of the cell the
// desktop shows the icon in; a point on another monitor is stored as the corner it is, and
// reads back the same.
// Setting positions stores every position (with its timestamp, where the desktop keeps one)
// once per batch, and makes the desktop show them: by quitting it before and starting it
// again after, or, where the desktop picks up stored positions itself, by telling it so.
// Main thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "core/cell_grid.h"
#include "host/desktop_process.h"
#include "host/desktop_surface.h"
#include "host/display_layout.h"
#include "host/gio_metadata.h"
#include "desktop/finder_desktop_error.h"
#include "host/icon_position.h"

namespace tessary::host {

// What differs between the desktops.
struct MetadataDesktopTraits {
  std::string name;             // backend name, "nemo"
  std::string title;            // for messages, "Nemo's desktop (nemo-desktop)"
  std::string positionKey;      // "nemo-icon-position"
  std::string timestampKey;     // "nemo-icon-position-timestamp"; empty: none is kept
  std::string monitorKey;       // "monitor"; empty: corners count from the screen's corner
  std::string layoutGroup;      // key-file group of the desktop's layout, "{monitor}" replaced
  std::string autoLayoutKey;    // key in layoutGroup: "true" when the desktop arranges itself
  bool autoLayoutByDefault = false;  // what a missing autoLayoutKey means
  std::string enableAdvice;     // what the user does when the desktop arranges itself
  double iconSize = 48;         // side of the icon image, in pixels
  double cellInset = 0;         // with cells: how far into its cell the desktop stores a corner
  // With cells: the desktop stores the cell itself, "column,row" of its grid counted from
  // the top-left cell, instead of a corner in pixels.
  bool storesCells = false;
  // How far right and down of the stored corner the icon image's top-left corner is drawn
  // (a desktop that stores the corner of a box wider than the image).
  Point imageInset{0, 0};
};

// The cells a desktop rounds icons to, in desktop coordinates, and the size of one of its
// stored pixels in desktop pixels (2 on a display it draws at twice the size).
struct DesktopCells {
  CellGrid grid;
  double storageScale = 1;
  // For a desktop that stores cells: its own number of the grid's top-left cell (a desktop
  // whose grid reaches beyond the primary monitor numbers its cells from its own corner).
  Cell firstCell{0, 0};

  friend bool operator==(const DesktopCells&, const DesktopCells&) = default;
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
  // The cells the desktop rounds icons to on the primary monitor of a layout, in desktop
  // coordinates; empty, or nothing for a layout: icons stand at the pixel they are put at.
  std::function<std::optional<DesktopCells>(const DisplayLayout&)> cells;
  // Makes the running desktop show the positions just stored for the given item paths, and
  // throws FinderDesktopError::scriptFailed when it cannot; empty: the desktop is quit before
  // they are stored and started again after.
  std::function<void(const std::vector<std::string>& storedPaths)> showStored;
  // Whether the desktop arranges its icons by itself; empty: autoLayoutKey in the layout
  // group of the desktop's key file tells.
  std::function<bool()> arrangesItself;
  // A desktop that may still be taking in a new icon when its position is stored, and then
  // stores a free cell of its own over it (GNOME's extension, slow to see a new file): how
  // long at most to watch the icons that had no stored position, storing and showing each
  // again that the desktop moved, until it has left them alone for a while; and how to wait.
  // Zero: nothing is watched.
  std::chrono::milliseconds newcomerWatch{0};
  std::function<void(std::chrono::milliseconds)> sleep;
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
  // The screens of the display, the primary one with the desktop's cells when it has them.
  std::vector<Screen> screens() override;

 private:
  struct Item {
    std::string path;     // as listed, "/" at the end of folders and volumes
    bool isVolume = false;
  };
  std::vector<Item> items() const;
  // The items by their path without the final "/".
  std::map<std::string, Item, std::less<>> itemsByKey() const;
  // What reading the points of one batch needs, read once and only when a stored point
  // needs it.
  struct Reading {
    std::optional<DisplayLayout> layout;
    std::optional<std::optional<DesktopCells>> cells;
  };
  // The point of an item.
  std::optional<Point> positionOf(const Item& item, Reading& reading);
  MetadataStoring& storeOf(const Item& item);
  std::string subjectOf(const Item& item) const;
  IconFrame frameOf(const DisplayLayout& layout, long long monitor) const;
  std::optional<DesktopCells> cellsOf(const DisplayLayout& layout) const;
  void requireManualLayout(const DisplayLayout& layout);
  // One position to store: the item, its stored corner, and the monitor that corner counts
  // from (where the desktop keeps a monitor).
  struct Write {
    Item item;
    StoredIconPosition position;
    std::size_t monitor = 0;
  };
  // Stores the positions of the items, in order; returns how many were stored before a
  // failure, and the failure.
  std::pair<std::size_t, std::optional<FinderDesktopError>> store(const std::vector<Write>& writes);
  // The stored position text of an item; empty when it has none or it cannot be read.
  std::string storedText(const Item& item);
  // Stores the positions and has the running desktop show them; throws as setPositions does.
  void storeAndShow(const std::vector<Write>& writes);
  // Watches the newcomers' stored positions as newcomerWatch says.
  void keepNewcomers(const std::vector<Write>& newcomers);

  MetadataDesktopTraits traits_;
  MetadataDesktopParts parts_;
};

// The key-file group of a mounted volume's icon: its name with "/" turned into "-", then
// ".volume", as GTK desktops name the icons of mounts.
std::string volumeGroup(const std::string& volumeName);

}  // namespace tessary::host
