// The controller's commands as the command line and the session bus carry them out: in the
// command line's own process or, while the tray application (or `tessary watch`) runs, in
// that one through its bus object (app/tessary_bus.h). Both run these same functions, so a
// command's reply, and with it the command line's exit status, is the same wherever it ran.
//
//   arrange                 arrangeNow
//   restore                 restoreLastPositions
//   restore --list          the saved layouts, newest (1) first, with their times and sizes
//   restore N               restoreLayout(N), N a layout of that list
//   status                  the settings, the grant, launch at login, the snapshot, the backend
//   settings [KEY [VALUE]]  lists the settings, replies with one's value, or changes one
//                           through its setter and replies with the value read back from
//                           the store (not ok, with the system's reason, when the change
//                           could not be stored)
//   grant ABSOLUTE_PATH     the Desktop folder grant with the path as the chooser's answer
//   login on|off            setLaunchAtLogin
//   pin ABSOLUTE_PATH       adds the entry of the Desktop folder at the path to the pinned
//                           items (by its name in the folder), replies with them
//   unpin ABSOLUTE_PATH     takes it off them
//   exclude PATTERN         adds the name pattern to the excluded ones, replies with them
//   exclude --remove PATTERN  takes it off them
//
// A reply is ok exactly when the command did what was asked: its status message is the
// success text of that request ("login on" that ends in "已取消开机自动启动" did not take
// effect, so it is not ok). Arguments come from outside the process and are read strictly.
// Main thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/preset_folder_chooser.h"
#include "app/tessary_controller.h"

namespace tessary {

inline constexpr std::string_view kArrangeCommand = "arrange";
inline constexpr std::string_view kRestoreCommand = "restore";
inline constexpr std::string_view kStatusCommand = "status";
inline constexpr std::string_view kSettingsCommand = "settings";
inline constexpr std::string_view kGrantCommand = "grant";
inline constexpr std::string_view kLoginCommand = "login";
inline constexpr std::string_view kPinCommand = "pin";
inline constexpr std::string_view kUnpinCommand = "unpin";
inline constexpr std::string_view kExcludeCommand = "exclude";

// Whether command is one of the nine above.
bool isControllerCommand(std::string_view command);

// The settings a person may change, named as their preferences keys.
enum class SettingKey {
  sortKey,
  flow,
  displays,
  fillGaps,
  automaticallyArrange,
  finderLayoutConfirmed,
  arrangeMountedVolumes,
  gridSpacing,
  columnSpacing,
  pinnedItems,
  excludedPatterns,
};

struct SettingChange {
  SettingKey key;
  std::variant<bool, double, SortKey, QueueFlow, DisplayQueues, std::vector<std::string>> value;
};

enum class SettingChangeError { unknownKey, invalidValue };

// Reads "KEY VALUE": a Boolean key takes true/false, on/off, yes/no or 1/0 (in any case), a
// spacing a finite decimal number ("150", "-3", "112.5"), the order and the flow one of their
// stored names exactly ("dateModified", "leftTopDownThenRight"), the pinned items and the
// excluded patterns a JSON array of texts that isPinnableName or isExclusionPattern takes
// (["notes.txt"], ["*.tmp", "~$*"]; a repeated text is kept once). Throws SettingChangeError.
SettingChange parseSettingChange(std::string_view key, std::string_view value);
// What went wrong, for the person who typed key and value.
std::string describeSettingChangeError(SettingChangeError error, std::string_view key,
                                       std::string_view value);

// The value of the setting as settings now holds it: true or false, a number in its
// shortest form, a list as a compact JSON array.
std::string settingValue(const AppSettings& settings, SettingKey key);
// The line "KEY: value" of the setting, without "\n".
std::string settingLine(const AppSettings& settings, SettingKey key);
// Each setting's name and its value as settingValue writes it, in the listing's order.
struct SettingText {
  std::string_view name;
  std::string value;
};
std::vector<SettingText> settingTexts(const AppSettings& settings);
// One line "KEY: value" for each setting, the values aligned, "\n" between them.
std::string settingsListing(const AppSettings& settings);

// "name: value" lines, "\n" between them, each value starting in the same column (one
// space after the longest name's colon). Pure.
std::string alignedLines(const std::vector<std::pair<std::string, std::string>>& lines);

// The saved layouts, one line each "N  TIME  COUNT icons", newest (1) first; a line saying
// there are none when there are none. Pure.
std::string layoutHistoryListing(const std::vector<LayoutHistoryEntry>& history);

// The status report: backend, grant, launch at login, snapshot size, status message (and
// when it was written, unless it is the start-up text) and all settings, one "name: value" a
// line, the values aligned.
std::string statusReport(TessaryController& controller, std::string_view backendName);

// What a command has to say to the person who asked for it.
struct CommandReply {
  bool ok = false;
  // The status message, the listing, the value stored, or what went wrong.
  std::string message;
  // What else the person should know, one line each (the entries an arrangement left out);
  // the command line prints them on stderr.
  std::vector<std::string> notes = {};

  friend bool operator==(const CommandReply&, const CommandReply&) = default;
};

// The notes of one reply stay within this many bytes: past it, one last note says how many
// more entries the log names.
inline constexpr std::size_t kMaxReplyNotesBytes = 16 * 1024;

// The controller's commands over one controller. Never throw.
class ControllerCommands {
 public:
  // chooser is the controller's own folder chooser; backendName names the surface it drives.
  ControllerCommands(std::shared_ptr<TessaryController> controller,
                     std::shared_ptr<PresetFolderChooser> chooser, std::string backendName);

  CommandReply arrange();
  CommandReply restore();
  // Always ok: the listing of the saved layouts.
  CommandReply listLayouts();
  // Not ok, the message saying how many the history holds, when it holds no layout number.
  CommandReply restoreLayout(std::size_t number);
  // The saved layouts, newest first.
  std::vector<LayoutHistoryEntry> layoutHistory() const;
  // Always ok: the status report.
  CommandReply status();
  // Always ok: the settings listing.
  CommandReply listSettings();
  // The value of one setting; not ok for a key that is none.
  CommandReply querySetting(std::string_view key);
  CommandReply changeSetting(const SettingChange& change);
  // Reads "KEY VALUE" first: what cannot be read is not ok, and nothing is changed.
  CommandReply changeSetting(std::string_view key, std::string_view value);
  // path must be absolute (the sender made it so): otherwise not ok, and nothing is asked.
  CommandReply grant(const std::string& path);
  CommandReply setLaunchAtLogin(bool enable);
  // path must be absolute (the sender made it so) and name an entry of the granted Desktop
  // folder, directly or through links in the folders above it; pin also wants the entry to
  // exist. The reply is the pinnedItems line read back from the store; not ok when the path
  // cannot be pinned, unpin's entry was not pinned, or the change was not stored.
  CommandReply pin(const std::string& path);
  CommandReply unpin(const std::string& path);
  // The reply is the excludedPatterns line read back from the store; not ok for a pattern
  // isExclusionPattern refuses, a removal of a pattern that was not excluded, or a change
  // that was not stored. Adding a pattern already excluded changes nothing and is ok.
  CommandReply exclude(const std::string& pattern);
  CommandReply removeExclusion(const std::string& pattern);

  TessaryController& controller() const { return *controller_; }
  const std::string& backendName() const { return backendName_; }

 private:
  std::shared_ptr<TessaryController> controller_;
  std::shared_ptr<PresetFolderChooser> chooser_;
  std::string backendName_;
};

}  // namespace tessary
