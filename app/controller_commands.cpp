// The handlers of the controller's commands and the reading of their arguments. A command's
// outcome is read from the status message it wrote: an observer sees whether it wrote one
// at all (an arrangement asked for while one runs writes none).
#include "app/controller_commands.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <variant>

#include "app/status_texts.h"
#include "app/status_watch.h"
#include "app/stderr_log.h"
#include "core/held_items.h"
#include "core/layout_coordinator.h"
#include "core/queue_options.h"
#include "core/utc_timestamp.h"
#include "host/backend_choice.h"
#include "persistence/string_list.h"

namespace tessary {
namespace {

struct SettingName {
  SettingKey key;
  std::string_view name;
};

// The order of this table is the order in which settingTexts, settingsListing, statusReport and
// the unknown-setting message show the settings. A new key needs a row here and a larger count; a
// count larger than the rows would leave entries with an empty name.
constexpr std::array<SettingName, 11> kSettingNames = {{
    {SettingKey::sortKey, "sortKey"},
    {SettingKey::flow, "flow"},
    {SettingKey::displays, "displays"},
    {SettingKey::fillGaps, "fillGaps"},
    {SettingKey::automaticallyArrange, "automaticallyArrange"},
    {SettingKey::finderLayoutConfirmed, "finderLayoutConfirmed"},
    {SettingKey::arrangeMountedVolumes, "arrangeMountedVolumes"},
    {SettingKey::gridSpacing, "gridSpacing"},
    {SettingKey::columnSpacing, "columnSpacing"},
    {SettingKey::pinnedItems, "pinnedItems"},
    {SettingKey::excludedPatterns, "excludedPatterns"},
}};

// Empty for a key without a row in the table.
std::string_view nameOf(SettingKey key) {
  for (const SettingName& entry : kSettingNames) {
    if (entry.key == key) return entry.name;
  }
  return {};
}

// The name must match exactly, case included: "sortkey" finds nothing.
std::optional<SettingKey> settingNamed(std::string_view name) {
  for (const SettingName& entry : kSettingNames) {
    if (entry.name == name) return entry.key;
  }
  return std::nullopt;
}

// parseSettingChange and changeSetting treat a key as a flag when it is not a number, not a list
// and not one of the three choices. A new setting of another kind therefore has to be added to one
// of these tests or get a branch of its own.
bool isNumberKey(SettingKey key) {
  return key == SettingKey::gridSpacing || key == SettingKey::columnSpacing;
}

bool isListKey(SettingKey key) {
  return key == SettingKey::pinnedItems || key == SettingKey::excludedPatterns;
}

// The texts of a JSON array that each pass check, a repeated one kept once; nothing when
// text is not such an array.
std::optional<std::vector<std::string>> parseList(std::string_view text,
                                                  bool (*check)(std::string_view)) {
  std::optional<std::vector<std::string>> read = decodeStringList(text);
  if (!read) return std::nullopt;
  std::vector<std::string> texts;
  for (std::string& entry : *read) {
    // One bad entry refuses the whole list, so a caller never stores half of what was asked for.
    if (!check(entry)) return std::nullopt;
    // The first of equal texts keeps its place: ["a","b","a"] becomes ["a","b"]. The entry is
    // moved only after the search has compared it.
    if (std::find(texts.begin(), texts.end(), entry) == texts.end()) texts.push_back(std::move(entry));
  }
  return texts;
}

// Every name of the choices, ", " between them.
template <typename Choice, std::size_t count>
std::string choiceNames(const std::array<Choice, count>& choices,
                        std::string_view (*nameOfChoice)(Choice)) {
  std::string names;
  for (const Choice choice : choices) {
    names += names.empty() ? "" : ", ";
    names += nameOfChoice(choice);
  }
  return names;
}

// Works on bytes and ignores the locale; the bytes of non-ASCII UTF-8 characters lie outside A to
// Z and stay as they are.
std::string lowerASCII(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Case does not matter, so "ON" reads as true. Surrounding spaces are not trimmed, and an empty
// text gives nothing.
std::optional<bool> parseBoolean(std::string_view text) {
  const std::string word = lowerASCII(text);
  if (word == "true" || word == "on" || word == "yes" || word == "1") return true;
  if (word == "false" || word == "off" || word == "no" || word == "0") return false;
  return std::nullopt;
}

// An optional sign, digits with at most one ".", at least one digit; no exponent, no
// spaces, no "inf" or "nan".
std::optional<double> parseDecimal(std::string_view text) {
  // The shape is checked by hand first, because std::from_chars on its own would also take "inf"
  // and "nan". With one sign removed, a second one meets the loop and is refused: "+-5" gives
  // nothing, while "-.5" passes.
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  bool anyDigit = false;
  bool point = false;
  for (char c : digits) {
    if (c >= '0' && c <= '9') {
      anyDigit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // Refuses "", "-" and "."; it also proves that text is not empty before text.front() is read
  // below.
  if (!anyDigit) return std::nullopt;
  // from_chars takes no "+".
  const std::string_view number = text.front() == '+' ? text.substr(1) : text;
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value,
                                            std::chars_format::fixed);
  // Digits alone do not make a usable number: a value too large for a double comes back as an
  // error here. The end test demands that the whole text was read.
  if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Without a precision, std::to_chars writes the shortest text that reads back as the same double,
// so 12.0 becomes "12" and 12.5 stays "12.5".
std::string numberText(double value) {
  std::array<char, 64> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return error == std::errc() ? std::string(buffer.data(), end) : std::string("nan");
}

const char* onOff(bool value) { return value ? "on" : "off"; }
const char* trueFalse(bool value) { return value ? "true" : "false"; }

// Runs the command and reads its outcome: ok when its status message is `success`.
CommandReply outcomeOf(TessaryController& controller, const std::function<void()>& command,
                           std::string_view success, std::string_view whenNothingWritten) {
  // The watch has to exist before the command runs, or the message written by the command would go
  // unnoticed.
  const StatusWatch watch(controller);
  command();
  // When nothing was written, statusMessage() still holds the text of some earlier command.
  // Reading it could report an old success, so the caller's own text is returned as a failure
  // instead.
  if (!watch.written()) return {false, std::string(whenNothingWritten)};
  // The message is passed on either way; only its equality with success decides ok. A success text
  // that differs from the one the controller writes would turn a done command into a failed one.
  return {controller.statusMessage() == success, controller.statusMessage()};
}

// The notes of the entries an arrangement left out, within a share of the reply's line: past
// it, one last note says how many more the log names.
std::vector<std::string> leftOutNotes(const std::vector<URL>& leftOut) {
  std::vector<std::string> notes;
  std::size_t used = 0;
  for (std::size_t i = 0; i < leftOut.size(); ++i) {
    std::string note = "left where it stands (a control character in its name): " +
                       escapedControls(leftOut[i].path());
    // The entry that no longer fits is counted among the rest: with 5 entries, when the one at i =
    // 3 is too long, three notes stand and the last says "and 2 more entries". The bytes of that
    // closing note are not counted in used.
    if (used + note.size() > kMaxReplyNotesBytes) {
      notes.push_back("and " + std::to_string(leftOut.size() - i) +
                      " more entries left where they stand (the log names each)");
      break;
    }
    used += note.size();
    notes.push_back(std::move(note));
  }
  return notes;
}

// The system's reason, with the path it concerns when it names one.
std::string describeStoreFailure(const std::exception_ptr& failure) {
  // The failure must not be null, since rethrowing a null exception_ptr is undefined;
  // storedSetting tests it first. The handlers go from the most derived type to the base: with
  // system_error first, a filesystem_error would be caught there and its path lost.
  try {
    std::rethrow_exception(failure);
  } catch (const std::filesystem::filesystem_error& error) {
    return error.path1().string() + ": " + error.code().message();
  } catch (const std::system_error& error) {
    return error.code().message();
  } catch (const std::exception& error) {
    return error.what();
  }
}

// What is stored, read back: a change that did not reach the store is not reported done.
CommandReply storedSetting(TessaryController& controller, SettingKey key) {
  // Read from the store, not from controller.settings(), so that the reply shows what a later
  // start would load.
  const std::string stored = settingLine(controller.store().loadSettings(), key);
  // The failure reply names both the reason and the value that the store still holds, so the user
  // sees what is in force on disk.
  if (const std::exception_ptr failure = controller.settingsSaveFailure()) {
    return CommandReply{false, std::string(nameOf(key)) + " was not stored (" +
                                   describeStoreFailure(failure) + "); stored: " + stored};
  }
  return CommandReply{true, stored};
}

constexpr std::string_view kNoFolderToPinIn =
    "no Desktop folder is granted yet (tessary grant PATH), so nothing can be pinned in it";

// The name in the Desktop folder of the entry at path: read as it is written, or else with
// the folders above both resolved (a home reached through a link). Throws PinPathError.
std::string entryNameOf(const std::string& folder, const std::string& path) {
  try {
    // The plain reading comes first, so a path written like the granted folder needs no look at
    // the file system.
    return desktopEntryName(folder, path);
  } catch (PinPathError error) {
    // Only an absolute path that seemed to lie elsewhere gets a second try; resolving links cannot
    // mend the other errors. The bare throw hands on the error that was caught.
    if (error != PinPathError::notInDesktopFolder || !path.starts_with('/')) throw;
    namespace fs = std::filesystem;
    // Normalizing keeps a trailing slash, which leaves the path without a filename. For
    // "/x/Desktop/notes/" the name is then "notes" and the folder above "/x/Desktop", the same as
    // without the slash.
    const fs::path entry = fs::path(path).lexically_normal();
    const fs::path name = entry.has_filename() ? entry.filename() : entry.parent_path().filename();
    const fs::path above = entry.has_filename() ? entry.parent_path() : entry.parent_path().parent_path();
    std::error_code failure;
    // Only the folders above are resolved, never the entry itself: a symbolic link on the desktop
    // must be pinned under its own name, not under that of its target.
    const fs::path realAbove = fs::weakly_canonical(above, failure);
    // The path "/" has no name at all and ends here. The error_code overload keeps a file system
    // failure from replacing the PinPathError that callers expect.
    if (failure || name.empty()) throw;
    const fs::path realFolder = fs::weakly_canonical(folder, failure);
    if (failure) throw;
    // Both sides are now in real form. If /home is a link to /data/home, the folder
    // "/home/u/Desktop" and the path "/data/home/u/Desktop/a.txt" meet as "/data/home/u/Desktop"
    // and give "a.txt". A path that still lies elsewhere throws again from here.
    return desktopEntryName(realFolder.string(), (realAbove / name).string());
  }
}

// Any error but nameNotUtf8 is told as a path outside the folder. Paths are escaped because they
// come from the user and may hold control characters.
std::string describePinPathError(PinPathError error, const std::string& path,
                                 const std::string& folder) {
  if (error == PinPathError::nameNotUtf8) {
    return "cannot pin " + escapedControls(path) + ": its name is not UTF-8";
  }
  return escapedControls(path) + " is not an entry of the Desktop folder " + escapedControls(folder) +
         " (only the folder's own entries stand on the desktop)";
}

// The granted Desktop folder and the name in it of the entry at path.
struct PinTarget {
  std::string folder;
  std::string name;
};

// The target of pin or unpin, or the reply that refuses path.
std::variant<PinTarget, CommandReply> pinTargetOf(const TessaryController& controller,
                                                  const std::string& path) {
  if (!controller.desktopURL()) return CommandReply{false, std::string(kNoFolderToPinIn)};
  // Built before the try block because the handler needs the folder for its message; the name
  // stays empty until entryNameOf has returned.
  PinTarget target{controller.desktopURL()->path(), {}};
  try {
    target.name = entryNameOf(target.folder, path);
  } catch (PinPathError error) {
    return CommandReply{false, describePinPathError(error, path, target.folder)};
  }
  return target;
}

}  // namespace

// The command words that belong to the controller. A new command needs its word here as well as a
// handler in ControllerCommands.
bool isControllerCommand(std::string_view command) {
  return command == kArrangeCommand || command == kRestoreCommand || command == kStatusCommand ||
         command == kSettingsCommand || command == kGrantCommand || command == kLoginCommand ||
         command == kPinCommand || command == kUnpinCommand || command == kExcludeCommand;
}

// The key decides how the text is read, and the reader decides which alternative the variant
// holds: "gridSpacing" with "+12.5" gives the double 12.5. changeSetting later relies on that
// pairing. The errors are thrown as plain enum values, so callers catch SettingChangeError by
// value.
SettingChange parseSettingChange(std::string_view key, std::string_view value) {
  const std::optional<SettingKey> setting = settingNamed(key);
  if (!setting) throw SettingChangeError::unknownKey;
  if (*setting == SettingKey::sortKey) {
    const std::optional<SortKey> order = sortKeyNamed(value);
    if (!order) throw SettingChangeError::invalidValue;
    return {*setting, *order};
  }
  if (*setting == SettingKey::flow) {
    const std::optional<QueueFlow> flow = flowNamed(value);
    if (!flow) throw SettingChangeError::invalidValue;
    return {*setting, *flow};
  }
  if (*setting == SettingKey::displays) {
    const std::optional<DisplayQueues> displays = displayQueuesNamed(value);
    if (!displays) throw SettingChangeError::invalidValue;
    return {*setting, *displays};
  }
  if (isListKey(*setting)) {
    // Both lists share one parser and differ only in the check for each text: names of entries for
    // pinnedItems, patterns for excludedPatterns.
    std::optional<std::vector<std::string>> texts = parseList(
        value, *setting == SettingKey::pinnedItems ? isPinnableName : isExclusionPattern);
    if (!texts) throw SettingChangeError::invalidValue;
    return {*setting, std::move(*texts)};
  }
  if (isNumberKey(*setting)) {
    const std::optional<double> number = parseDecimal(value);
    if (!number) throw SettingChangeError::invalidValue;
    return {*setting, *number};
  }
  // The keys still left here are the flags.
  const std::optional<bool> flag = parseBoolean(value);
  if (!flag) throw SettingChangeError::invalidValue;
  return {*setting, *flag};
}

// For an unknown key the value plays no part, which is why querySetting can pass an empty one.
std::string describeSettingChangeError(SettingChangeError error, std::string_view key,
                                       std::string_view value) {
  if (error == SettingChangeError::unknownKey) {
    std::string names;
    for (const SettingName& entry : kSettingNames) {
      names += names.empty() ? "" : ", ";
      names += entry.name;
    }
    return "unknown setting '" + std::string(key) + "' (the settings: " + names + ")";
  }
  const std::optional<SettingKey> setting = settingNamed(key);
  // Starts from the text for numbers or flags; the tests below replace it for the choices and the
  // lists. An empty optional equals no key, so they leave the text alone when the key is not
  // known.
  std::string expected = setting && isNumberKey(*setting)
                             ? "a finite decimal number"
                             : "true/false, on/off, yes/no or 1/0";
  if (setting == SettingKey::flow) expected = "one of " + choiceNames(kAllQueueFlows, flowName);
  if (setting == SettingKey::sortKey) expected = "one of " + choiceNames(kAllSortKeys, sortKeyName);
  if (setting == SettingKey::displays) {
    expected = "one of " + choiceNames(kAllDisplayQueues, displayQueuesName);
  }
  if (setting == SettingKey::pinnedItems) {
    expected = "a JSON array of names of Desktop folder entries, such as [\"notes.txt\"]";
  }
  if (setting == SettingKey::excludedPatterns) {
    expected = "a JSON array of name patterns without \"/\", such as [\"*.tmp\"]";
  }
  return "invalid value '" + std::string(value) + "' for " + std::string(key) + " (expected " +
         expected + ")";
}

// The plain text of one value, shared by the listings and the replies. Flags are written as true
// or false, which parseBoolean reads back. The switch has no default label, so a compiler that
// warns of unhandled enumerators points to a key added without a case.
std::string settingValue(const AppSettings& settings, SettingKey key) {
  switch (key) {
    case SettingKey::sortKey: return std::string(sortKeyName(settings.sortKey));
    case SettingKey::flow: return std::string(flowName(settings.flow));
    case SettingKey::displays: return std::string(displayQueuesName(settings.displays));
    case SettingKey::fillGaps: return trueFalse(settings.fillGaps);
    case SettingKey::automaticallyArrange: return trueFalse(settings.automaticallyArrange);
    case SettingKey::finderLayoutConfirmed: return trueFalse(settings.finderLayoutConfirmed);
    case SettingKey::arrangeMountedVolumes: return trueFalse(settings.arrangeMountedVolumes);
    case SettingKey::gridSpacing: return numberText(settings.gridSpacing);
    case SettingKey::columnSpacing: return numberText(settings.columnSpacing);
    case SettingKey::pinnedItems: return encodeStringList(settings.pinnedItems);
    case SettingKey::excludedPatterns: return encodeStringList(settings.excludedPatterns);
  }
  return {};
}

std::string settingLine(const AppSettings& settings, SettingKey key) {
  return std::string(nameOf(key)) + ": " + settingValue(settings, key);
}

// Pads after the colon so that the values start in one column: with the names "flow" and "sortKey"
// the width is 7, "flow:" gets 4 spaces and "sortKey:" gets 1, and both values begin after 9
// characters. Widths are counted in bytes. There is no newline at the end, and no lines give an
// empty text.
std::string alignedLines(const std::vector<std::pair<std::string, std::string>>& lines) {
  std::size_t width = 0;
  for (const auto& [name, value] : lines) width = std::max(width, name.size());
  std::string text;
  for (const auto& [name, value] : lines) {
    if (!text.empty()) text += "\n";
    text += name + ":" + std::string(width - name.size() + 1, ' ') + value;
  }
  return text;
}

std::vector<SettingText> settingTexts(const AppSettings& settings) {
  std::vector<SettingText> texts;
  for (const SettingName& entry : kSettingNames) {
    texts.push_back({entry.name, settingValue(settings, entry.key)});
  }
  return texts;
}

std::string settingsListing(const AppSettings& settings) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (const SettingName& entry : kSettingNames) {
    lines.emplace_back(entry.name, settingValue(settings, entry.key));
  }
  return alignedLines(lines);
}

// Numbers start at 1, in the order of history. A first entry with one icon and no time reads "1
// (time not known)  1 icon".
std::string layoutHistoryListing(const std::vector<LayoutHistoryEntry>& history) {
  if (history.empty()) return "no saved layouts";
  std::string text;
  for (std::size_t i = 0; i < history.size(); ++i) {
    if (!text.empty()) text += "\n";
    const LayoutHistoryEntry& entry = history[i];
    text += std::to_string(i + 1) + "  " +
            (entry.time ? utcDateText(*entry.time) : std::string("(time not known)")) + "  " +
            std::to_string(entry.iconCount) + (entry.iconCount == 1 ? " icon" : " icons");
  }
  return text;
}

// A missing snapshot and an empty one both show as 0 positions.
std::string statusReport(TessaryController& controller, std::string_view backendName) {
  const std::optional<PositionMap> snapshot = controller.store().loadSnapshot();
  std::vector<std::pair<std::string, std::string>> lines = {
      {"backend", std::string(backendName)},
      {"desktop folder",
       controller.desktopURL() ? controller.desktopURL()->path() : std::string("not granted")},
      {"launch at login", onOff(controller.launchAtLogin())},
      {"snapshot positions", std::to_string(snapshot ? snapshot->size() : 0)},
      {"status message", controller.statusMessage()},
  };
  // The line is left out when no time is known, so readers of the report must not count on its
  // presence.
  if (const std::optional<Date>& time = controller.statusMessageTime()) {
    lines.emplace_back("status time", utcDateText(*time));
  }
  // These are the controller's current settings, unlike the reply to a change, which storedSetting
  // reads back from the store.
  for (const SettingName& entry : kSettingNames) {
    lines.emplace_back(entry.name, settingValue(controller.settings(), entry.key));
  }
  return alignedLines(lines);
}

// The chooser must be the one the controller was composed with, because grant places its answer
// there. The controller is dereferenced without a test and must not be null.
ControllerCommands::ControllerCommands(std::shared_ptr<TessaryController> controller,
                                       std::shared_ptr<PresetFolderChooser> chooser,
                                       std::string backendName)
    : controller_(std::move(controller)),
      chooser_(std::move(chooser)),
      backendName_(std::move(backendName)) {}

CommandReply ControllerCommands::arrange() {
  CommandReply reply = outcomeOf(*controller_, [&] { controller_->arrangeNow(); },
                                 status_text::arranged, "another arrangement is running");
  // The notes are added only after a success: following a refusal, the list would not describe
  // this command.
  if (reply.ok) reply.notes = leftOutNotes(controller_->leftOutOfLastArrangement());
  // A refusal for want of the confirmation says what this desktop needs.
  const std::optional<host::DesktopBackend> backend = host::backendNamed(backendName_);
  // The message is compared with the fixed status text. A backend name that is not recognized, or
  // a backend without a hint, adds no note.
  if (reply.message == status_text::confirmationRequired && backend &&
      !host::arrangementHint(*backend).empty()) {
    reply.notes.emplace_back(host::arrangementHint(*backend));
  }
  return reply;
}

CommandReply ControllerCommands::restore() {
  return outcomeOf(*controller_, [&] { controller_->restoreLastPositions(); },
                   status_text::restored, "nothing was restored");
}

CommandReply ControllerCommands::listLayouts() {
  return CommandReply{true, layoutHistoryListing(layoutHistory())};
}

// The number is not checked here but handed to the controller unchanged; whatever message it
// writes other than the success text comes back as a failed reply.
CommandReply ControllerCommands::restoreLayout(std::size_t number) {
  return outcomeOf(*controller_, [&] { controller_->restoreLayout(number); },
                   status_text::restored, "nothing was restored");
}

std::vector<LayoutHistoryEntry> ControllerCommands::layoutHistory() const {
  return controller_->store().layoutHistory();
}

CommandReply ControllerCommands::status() {
  return CommandReply{true, statusReport(*controller_, backendName_)};
}

CommandReply ControllerCommands::listSettings() {
  return CommandReply{true, settingsListing(controller_->settings())};
}

// Answers with the bare value, without the name in front, from the controller's current settings.
CommandReply ControllerCommands::querySetting(std::string_view key) {
  const std::optional<SettingKey> setting = settingNamed(key);
  if (!setting) {
    return CommandReply{false, describeSettingChangeError(SettingChangeError::unknownKey, key, "")};
  }
  return CommandReply{true, settingValue(controller_->settings(), *setting)};
}

CommandReply ControllerCommands::changeSetting(std::string_view key, std::string_view value) {
  // Declared outside the try block so that only the parsing is guarded; the typed overload below
  // then does the change and gives the reply.
  SettingChange change;
  try {
    change = parseSettingChange(key, value);
  } catch (SettingChangeError error) {
    return CommandReply{false, describeSettingChangeError(error, key, value)};
  }
  return changeSetting(change);
}

// Callers may build a SettingChange themselves, so nothing about it is taken for granted: the kind
// of value and the texts of a list are checked again before a setter runs. Each get_if gives null
// unless the variant holds that type, so exactly one of the six pointers is set.
CommandReply ControllerCommands::changeSetting(const SettingChange& change) {
  TessaryController& c = *controller_;
  const bool* flag = std::get_if<bool>(&change.value);
  const double* number = std::get_if<double>(&change.value);
  const QueueFlow* flow = std::get_if<QueueFlow>(&change.value);
  const SortKey* order = std::get_if<SortKey>(&change.value);
  const DisplayQueues* displays = std::get_if<DisplayQueues>(&change.value);
  const auto* texts = std::get_if<std::vector<std::string>>(&change.value);
  // A change whose value does not fit its key is refused, as a text that cannot be read is.
  const bool fits = change.key == SettingKey::flow      ? flow != nullptr
                    : change.key == SettingKey::sortKey ? order != nullptr
                    : change.key == SettingKey::displays ? displays != nullptr
                    : isNumberKey(change.key)           ? number != nullptr
                    : isListKey(change.key)             ? texts != nullptr
                                                        : flag != nullptr;
  // Without this refusal the switch would dereference a null pointer, for example with a bool
  // stored under gridSpacing.
  if (!fits) return CommandReply{false, "invalid value for " + std::string(nameOf(change.key))};
  // The type alone says nothing of the contents. An empty list passes and clears the setting.
  if (texts && !std::all_of(texts->begin(), texts->end(), [&](const std::string& text) {
        return change.key == SettingKey::pinnedItems ? isPinnableName(text) : isExclusionPattern(text);
      })) {
    return CommandReply{false, "invalid value for " + std::string(nameOf(change.key))};
  }
  // The setters, not direct writes to the store, carry out the change, so that the controller's
  // settings change with it. Each case may dereference its pointer because fits has proved it is
  // set.
  switch (change.key) {
    case SettingKey::sortKey: c.setSortKey(*order); break;
    case SettingKey::flow: c.setFlow(*flow); break;
    case SettingKey::displays: c.setDisplays(*displays); break;
    case SettingKey::fillGaps: c.setFillGaps(*flag); break;
    case SettingKey::automaticallyArrange: c.setAutomaticallyArrange(*flag); break;
    case SettingKey::finderLayoutConfirmed: c.setFinderLayoutConfirmed(*flag); break;
    case SettingKey::arrangeMountedVolumes: c.setArrangeMountedVolumes(*flag); break;
    case SettingKey::gridSpacing: c.setGridSpacing(*number); break;
    case SettingKey::columnSpacing: c.setColumnSpacing(*number); break;
    case SettingKey::pinnedItems: c.setPinnedItems(*texts); break;
    case SettingKey::excludedPatterns: c.setExcludedPatterns(*texts); break;
  }
  return storedSetting(c, change.key);
}

CommandReply ControllerCommands::grant(const std::string& path) {
  // The sender made the path absolute; the controller checks that it is the Desktop folder.
  if (!path.starts_with('/') || path.find('\0') != std::string::npos) {
    // A NUL inside the path would end it early wherever it is handed on as a C string, so it is
    // refused together with a relative path.
    return CommandReply{false, "usage: tessary grant ABSOLUTE_PATH"};
  }
  // The answer has to be in place before authorizeDesktopFolder asks the chooser, and the named
  // object is kept until the command has returned.
  const PresetFolderChooser::Answer answer =
      chooser_->answerWith(URL::fileURL(path, /*isDirectory=*/true));
  return outcomeOf(*controller_, [&] { controller_->authorizeDesktopFolder(); },
                   status_text::granted, "no folder was chosen");
}

// Switching on and switching off end in different messages, so the text that counts as success
// follows enable.
CommandReply ControllerCommands::setLaunchAtLogin(bool enable) {
  return outcomeOf(*controller_, [&] { controller_->setLaunchAtLogin(enable); },
                   enable ? status_text::loginEnabled : status_text::loginDisabled,
                   "launch at login was not changed");
}

CommandReply ControllerCommands::pin(const std::string& path) {
  std::variant<PinTarget, CommandReply> target = pinTargetOf(*controller_, path);
  if (const CommandReply* refused = std::get_if<CommandReply>(&target)) return *refused;
  // Bound by a non-const reference so that the name can be moved into the list below.
  auto& [folder, name] = std::get<PinTarget>(target);
  // Only an entry that exists can be pinned. unpin has no such test, so a pin whose entry was
  // deleted can still be taken away.
  if (!fileExistsAtPath(folder + "/" + name)) {
    return CommandReply{false, "the Desktop folder " + escapedControls(folder) +
                                   " holds no entry named " + escapedControls(name)};
  }
  // Works on a copy, since setPinnedItems takes the complete new list.
  std::vector<std::string> pinned = controller_->settings().pinnedItems;
  // Pinning twice is no error: the list stays as it is, nothing is saved, and the reply shows the
  // stored list.
  if (std::find(pinned.begin(), pinned.end(), name) == pinned.end()) {
    pinned.push_back(std::move(name));
    controller_->setPinnedItems(std::move(pinned));
  }
  return storedSetting(*controller_, SettingKey::pinnedItems);
}

CommandReply ControllerCommands::unpin(const std::string& path) {
  std::variant<PinTarget, CommandReply> target = pinTargetOf(*controller_, path);
  if (const CommandReply* refused = std::get_if<CommandReply>(&target)) return *refused;
  const std::string& name = std::get<PinTarget>(target).name;
  std::vector<std::string> pinned = controller_->settings().pinnedItems;
  // std::erase returns how many texts it removed; with none, the setter is not called and the
  // reply fails.
  if (std::erase(pinned, name) == 0) return CommandReply{false, "not pinned: " + escapedControls(name)};
  controller_->setPinnedItems(std::move(pinned));
  return storedSetting(*controller_, SettingKey::pinnedItems);
}

// The pattern is kept as text after the same check that parseList applies to excludedPatterns; one
// already in the list is not added again.
CommandReply ControllerCommands::exclude(const std::string& pattern) {
  if (!isExclusionPattern(pattern)) {
    return CommandReply{false, "usage: tessary exclude PATTERN (a name pattern, UTF-8, without \"/\")"};
  }
  std::vector<std::string> patterns = controller_->settings().excludedPatterns;
  if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end()) {
    patterns.push_back(pattern);
    controller_->setExcludedPatterns(std::move(patterns));
  }
  return storedSetting(*controller_, SettingKey::excludedPatterns);
}

// Compares texts and does no matching: "a.tmp" does not remove "*.tmp". The pattern needs no check
// of its own, because one that could not have been added is simply not found.
CommandReply ControllerCommands::removeExclusion(const std::string& pattern) {
  std::vector<std::string> patterns = controller_->settings().excludedPatterns;
  if (std::erase(patterns, pattern) == 0) {
    return CommandReply{false, "not excluded: " + escapedControls(pattern)};
  }
  controller_->setExcludedPatterns(std::move(patterns));
  return storedSetting(*controller_, SettingKey::excludedPatterns);
}

}  // namespace tessary
