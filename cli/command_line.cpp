// runProgram: reading the command line, the help texts, and the commands: the controller's
// (here or, through the session bus, in the running instance), `watch` (a controller that
// stays, serving the bus object), `show` and `demo`.
#include "cli/command_line.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/composition.h"
#include "app/controller_commands.h"
#include "app/journal_log.h"
#include "app/login_item.h"
#include "app/preset_folder_chooser.h"
#include "app/run_loop.h"
#include "app/tessary_bus.h"
#include "app/stderr_log.h"
#include "app/tray_program.h"
#include "base/atomic_file.h"
#include "base/text_fields.h"
#include "base/utf8.h"
#include "cli/demo.h"
#include "cli/desktop_scene.h"
#include "cli/display_text.h"
#include "cli/png_pictures.h"
#include "core/held_items.h"
#include "core/localized_compare.h"

namespace tessary::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Turns the command line into one CommandLine value before anything is carried out, then picks a
// single path by the command's name. The table in commands() steers the parsing of options, the
// argument counts and both help texts. A controller command becomes a ControllerRequest that is
// checked here and then performed by the running instance over the bus, or by a controller built
// in this process. watch keeps such a controller alive on a run loop, show and the dry run read
// the desktop directly, and a line without a command hands over to the tray program. The paths end
// in one of these three exit statuses.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// How long the running instance may take to carry out a command (a large arrangement).
constexpr auto kAnswerTimeout = std::chrono::microseconds(10min);

// One row of the command table. The views refer to string literals, so copying them is cheap and
// they stay valid for the whole run.
struct CommandInfo {
  std::string_view name;
  std::string_view synopsis;     // after "tessary NAME"
  std::string_view summary;      // one line, for the program's help
  std::string_view description;  // the command's own help
  // Both bounds are inclusive and count plain words only, not options or their values. Code
  // further down indexes arguments[0] on the strength of this minimum.
  std::size_t minArguments;
  std::size_t maxArguments;
  // Spelled with their dashes, because the parser compares them with the option as typed.
  std::vector<std::string_view> flags;         // options without a value
  std::vector<std::string_view> valueOptions;  // options with one
};

// The table is built on the first call and lives until the program ends, so pointers to its rows,
// such as CommandLine::command, stay valid.
const std::vector<CommandInfo>& commands() {
  // The order of the rows is the order of the program's help. The last four values of a row are
  // the least and most arguments, the flags and the options with a value.
  static const std::vector<CommandInfo> table = {
      {"arrange", "[--dry-run]", "arrange the primary display's icons into the queue",
       "Arranges the icons of the primary display into the queue: earliest added first, from\n"
       "the top right, down each column, then one column to the left (the sortKey and flow\n"
       "settings choose another order, corner and direction; with displays each, every\n"
       "display holds a queue of its own). Prints the status message;\n"
       "exits 1 (message on stderr) when the arrangement did not happen.\n"
       "With --dry-run, prints the moves it would make (name, from, to) and moves nothing:\n"
       "no icon, no saved position and no state file changes.\n",
       0, 0, {"--dry-run"}, {}},
      {"restore", "[--list | N]", "put the icons back where they were before the last arrangement",
       "Moves the icons back to the positions saved before the last arrangement that moved\n"
       "any. Prints the status message; exits 1 when the restore failed. The layouts before\n"
       "the last 20 arrangements are kept: --list shows them, newest (1) first, with the time\n"
       "each was saved and how many icons it holds; N restores layout N of that list (exit 1\n"
       "when the history holds no layout N).\n",
       0, 1, {"--list"}, {}},
      {"status", "", "show the settings, the grant, launch at login, the snapshot, the backend",
       "Prints the desktop backend, the granted Desktop folder, launch at login, the number of\n"
       "positions in the saved snapshot, the last status message and every setting.\n",
       0, 0, {}, {}},
      {"settings", "[KEY [VALUE]]", "list the settings, show one, or change one",
       "Without arguments, lists the settings that can be changed, one \"KEY: value\" a line.\n"
       "With KEY, prints that setting's value alone. With KEY VALUE, changes it and prints\n"
       "the value stored (spacings below their minimum store the minimum):\n"
       "  fillGaps, automaticallyArrange, finderLayoutConfirmed, arrangeMountedVolumes:\n"
       "      true/false, on/off, yes/no or 1/0\n"
       "  finderLayoutConfirmed: the desktop does not arrange itself (GNOME: right-click the\n"
       "      desktop, Arrange By..., and leave Keep Arranged... and Keep Stacked by type... off;\n"
       "      KDE Plasma: right-click the desktop, then Icons > Sort By > Unsorted, \"Sort: none\";\n"
       "      LXDE and LXQt: nothing to set, pcmanfm's and pcmanfm-qt's desktops do not arrange\n"
       "      themselves; Xfce: nothing to set, xfdesktop does not arrange itself)\n"
       "  gridSpacing (at least 112), columnSpacing (at least 100): a decimal number\n"
       "  sortKey: the order of the queue (mounted disks always last), one of dateAdded\n"
       "      (the default), name, kind (folders, then files by type), dateModified, size\n"
       "  flow: the corner the queue starts at and the way it runs, one of\n"
       "      rightTopDownThenLeft (the default), rightTopLeftThenDown, leftTopDownThenRight,\n"
       "      leftTopRightThenDown, rightBottomUpThenLeft, rightBottomLeftThenUp,\n"
       "      leftBottomUpThenRight, leftBottomRightThenUp\n"
       "  displays: which displays hold a queue, primary (the default: the primary display\n"
       "      alone) or each (each display its own queue of the icons that stand on it; an\n"
       "      icon on no display joins the primary display's)\n"
       "  pinnedItems: the names of the pinned Desktop folder entries, a JSON array such as\n"
       "      [\"notes.txt\"] (tessary pin and unpin change it one entry at a time)\n"
       "  excludedPatterns: the excluded name patterns, a JSON array such as [\"*.tmp\"]\n"
       "      (tessary exclude changes it one pattern at a time)\n"
       "An unknown key or a value that cannot be read exits 2 and changes nothing.\n",
       0, 2, {}, {}},
      {"help", "[COMMAND]", "this help, or a command's",
       "Prints the program's help, or with COMMAND that command's (as tessary COMMAND --help).\n",
       0, 1, {}, {}},
      {"grant", "PATH", "grant access to the Desktop folder at PATH",
       "Grants access to the Desktop folder at PATH (made absolute here), as choosing it in\n"
       "the folder dialog would; it must be this user's Desktop folder. Exits 1 otherwise.\n",
       1, 1, {}, {}},
      {"login", "on|off", "start Tessary at login, or not",
       "Registers Tessary to start at login (on) or removes the registration (off). Exits 1\n"
       "when the change failed or the registration does not read as asked afterwards.\n",
       1, 1, {}, {}},
      {"pin", "PATH", "keep the icon of a Desktop folder entry where it stands",
       "Pins the entry of the Desktop folder at PATH (made absolute here, from the current\n"
       "folder): arrangements leave its icon where it stands, and the queue skips the slot it\n"
       "stands on. Kept by the entry's name in the Desktop folder.\n"
       "Prints the pinned items; exits 1 when PATH is no entry of the granted Desktop folder.\n",
       1, 1, {}, {}},
      {"unpin", "PATH", "arrange a pinned icon again",
       "Takes the entry at PATH (made absolute here) off the pinned items, also when it is\n"
       "gone. Prints the pinned items; exits 1 when it was not pinned.\n",
       1, 1, {}, {}},
      {"exclude", "[--remove] PATTERN", "leave the icons whose names match PATTERN alone",
       "Excludes a name pattern: * and ? and [...] as the shell has them (they also match a\n"
       "leading \".\"), quoted so that the shell passes it on (tessary exclude '*.tmp').\n"
       "Arrangements leave the icons whose names match where they stand, uncounted, and the\n"
       "queue skips the slots they stand on. With --remove, takes the pattern off again\n"
       "(exits 1 when it was not excluded). Prints the excluded patterns.\n",
       1, 1, {"--remove"}, {}},
      {"watch", "", "arrange after every change of the Desktop folder until interrupted",
       "Watches the granted Desktop folder and, with automaticallyArrange on, arranges 400 ms\n"
       "after the last change; prints each status message after the local time it was\n"
       "written (\"2026-03-01 09:30:05 \" before it). Runs until SIGINT (Ctrl-C) or\n"
       "SIGTERM and exits 0. While it runs, the other commands are carried out by it.\n",
       0, 0, {}, {}},
      {"show", "[--json] [--plan] [--svg FILE] [--png FILE]", "show the desktop and the queue",
       "Shows the desktop as a person sees it: without options the queue as a map of ranks\n"
       "(as on screen, the queue starting at its corner); --json prints the display and\n"
       "each item's position in desktop points (-1, -1: never placed); --svg and --png draw\n"
       "the display, its usable area, the slots and each icon with its name and queue rank,\n"
       "and print the file written (exit 1, with the reason, when it cannot be written).\n"
       "--plan adds the moves an arrangement would make now: printed after the map, drawn as\n"
       "arrows in the pictures.\n",
       0, 0, {"--json", "--plan"}, {"--svg", "--png"}},
      {"demo", "[--out DIR]", "the whole job on a throw-away simulated desktop",
       "Fills a Desktop folder in a throw-away HOME with about thirty entries added at\n"
       "staggered dates, then grants, arranges, deletes three entries, arranges keeping and\n"
       "then closing the gaps, and restores. Prints each step's status message and queue, and\n"
       "draws each step as PNG and SVG into DIR (default: a folder in the throw-away HOME).\n"
       "Never touches your own files or a running Tessary.\n",
       0, 0, {}, {"--out"}},
  };
  return table;
}

// Exact, case-sensitive match with no abbreviations; null when the table has no such name.
const CommandInfo* commandNamed(std::string_view name) {
  for (const CommandInfo& info : commands()) {
    if (info.name == name) return &info;
  }
  return nullptr;
}

void printProgramHelp() {
  std::string text =
      "Usage: tessary [OPTION...] [COMMAND [ARGUMENT...]]\n"
      "\n"
      "Keeps the desktop icons of the primary display in a queue ordered by the date each\n"
      "item was added to the Desktop folder. Without a command, runs the tray application.\n"
      "\n"
      "Commands:\n";
  for (const CommandInfo& info : commands()) {
    std::string head = "  " + std::string(info.name);
    // A synopsis of 14 characters or more is left to the command's own help. "[KEY [VALUE]]" has
    // 13 and is shown; "[--remove] PATTERN" has 18 and is not.
    if (!info.synopsis.empty() && info.synopsis.size() < 14) head += " " + std::string(info.synopsis);
    // Summaries start at column 24, or two spaces after a longer head. "  arrange [--dry-run]" is
    // 21 characters and is padded to 24; "  settings [KEY [VALUE]]" is already 24 and grows to 26.
    head.resize(std::max<std::size_t>(head.size() + 2, 24), ' ');
    text += head + std::string(info.summary) + "\n";
  }
  text +=
      "\n"
      "Options:\n"
      "  --backend NAME        the desktop to drive: simulated, nemo, caja, gnome, plasma,\n"
      "                        lxde, xfce or lxqt\n"
      "                        (default: the one running for you, else simulated)\n"
      "  -v, --verbose         also write the log to stderr\n"
      "  -h, --help            this help; tessary COMMAND --help for a command's\n"
      "  -V, --version         the version\n"
      "\n"
      "While the tray application (or tessary watch) runs, arrange, restore, status,\n"
      "settings, grant, login, pin, unpin and exclude are carried out by it, with its own\n"
      "backend.\n"
      "Exit status: 0 done, 1 the command did not succeed, 2 the command line is wrong.\n";
  std::fputs(text.c_str(), stdout);
}

void printCommandHelp(const CommandInfo& info) {
  // A view need not end in a null character, which %s requires, hence the string copies; they last
  // until the call returns. The help text is an argument and not the format, so a percent sign in
  // it would print as it is.
  std::printf("Usage: tessary [OPTION...] %s%s%s\n\n%s", std::string(info.name).c_str(),
              info.synopsis.empty() ? "" : " ", std::string(info.synopsis).c_str(),
              std::string(info.description).c_str());
}

// Text goes through terminalText before it reaches the terminal, so names, paths and replies
// should be printed with this and not with a bare fputs. The flush after each line matters for
// watch: stdout to a pipe or file is otherwise held back until a buffer fills.
void printLine(std::FILE* stream, std::string_view text) {
  const std::string safe = terminalText(text);
  std::fprintf(stream, "%s\n", safe.c_str());
  std::fflush(stream);
}

// The problem, then where to read more: the command's help when the command is known.
int usageError(std::string_view text, const CommandInfo* command = nullptr) {
  printLine(stderr, "tessary: " + std::string(text));
  printLine(stderr, command ? "Try 'tessary " + std::string(command->name) + " --help'."
                            : std::string("Try 'tessary --help'."));
  // Returned so that a caller can report the problem and leave in one statement.
  return kUsage;
}

// --- Reading the command line -------------------------------------------------------------

struct CommandLine {
  ProgramOptions options;
  // Set when --help comes before any command name; after one, commandHelp is set instead.
  bool programHelp = false;
  bool version = false;
  // Points into the static table of commands(); null until a command name has been read.
  const CommandInfo* command = nullptr;
  bool commandHelp = false;
  std::vector<std::string> arguments;
  // Holds only flags that the command's row lists; giving one twice is the same as giving it once.
  std::set<std::string> flags;
  // Keyed by the option with its dashes. When an option is repeated, the last value stays.
  std::map<std::string, std::string> values;
  std::string problem;  // empty when the line was read
};

// "-5" and "-.5" are arguments (a negative spacing), not options.
bool looksLikeOption(std::string_view text) {
  // A lone "-" is an argument. "--" passes this test as an option, and the parser deals with it
  // before it looks at names.
  if (text.size() < 2 || text.front() != '-') return false;
  const char next = text[1];
  return !(next == '.' || (next >= '0' && next <= '9'));
}

// Reads the words from left to right and stops at the first problem, leaving the rest unread. The
// first plain word is the command and later ones are its arguments. A command's own options are
// recognized only after its name: "restore --list" is read, "--list restore" is an unknown option,
// while general options such as --verbose may stand on either side.
CommandLine readCommandLine(int argc, char** argv) {
  CommandLine line;
  line.options.language = userLanguage();
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // After "--" every word is plain, so "unpin -- -draft.txt" names an entry that begins with a
    // dash.
    if (optionsEnded || !looksLikeOption(argument)) {
      if (!line.command) {
        line.command = commandNamed(argument);
        if (!line.command) {
          line.problem = "unknown command '" + std::string(argument) + "'";
          return line;
        }
      } else {
        line.arguments.emplace_back(argument);
      }
      continue;
    }
    // Only the first "--" gets here; a second one is taken as a plain word by the test above.
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name(argument);
    std::optional<std::string> value;
    // Only long options are split, and at the first "=": "--svg=a=b.svg" gives the name --svg and
    // the value a=b.svg. "-v=1" stays whole and ends as an unknown option.
    if (const std::size_t equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    // Gives the value after "=", else the next word, and moves i on so that the loop does not read
    // that word again. The next word is taken whatever it looks like, even with a dash in front.
    // An empty value, as in "--svg=", still counts as given. With nothing left it records the
    // problem, so callers just return the line.
    const auto takeValue = [&]() -> std::optional<std::string> {
      if (value) return value;
      if (i + 1 < argc) return std::string(argv[++i]);
      line.problem = "option '" + name + "' needs a value";
      return std::nullopt;
    };
    const bool isFlag = name == "-h" || name == "--help" || name == "-V" || name == "--version" ||
                        name == "-v" || name == "--verbose";
    // One check for all the general flags, so the branches below need not look at value.
    if (isFlag && value) {
      line.problem = "option '" + name + "' takes no value";
      return line;
    }
    // The position decides: "--help grant" asks for the program's help, "grant --help" for that of
    // grant.
    if (name == "-h" || name == "--help") {
      (line.command ? line.commandHelp : line.programHelp) = true;
    } else if (name == "-V" || name == "--version") {
      line.version = true;
    } else if (name == "-v" || name == "--verbose") {
      line.options.verbose = true;
    } else if (name == "--backend") {
      const std::optional<std::string> backend = takeValue();
      if (!backend) return line;
      line.options.backend = host::backendNamed(*backend);
      // An unknown backend ends the parsing here, so a mistyped name never falls back to the
      // default desktop.
      if (!line.options.backend) {
        line.problem =
            "unknown backend '" + *backend + "' (simulated, nemo, caja, gnome, plasma, lxde, xfce or lxqt)";
        return line;
      }
    } else if (line.command && std::find(line.command->flags.begin(), line.command->flags.end(),
                                         name) != line.command->flags.end()) {
      // A command's flags take no value either: "--json=1" is refused and not read as --json.
      if (value) {
        line.problem = "option '" + name + "' takes no value";
        return line;
      }
      line.flags.insert(name);
    } else if (line.command &&
               std::find(line.command->valueOptions.begin(), line.command->valueOptions.end(),
                         name) != line.command->valueOptions.end()) {
      const std::optional<std::string> text = takeValue();
      if (!text) return line;
      line.values[name] = *text;
    } else {
      // Also reached by an option that belongs to another command, or that stands before its
      // command's name.
      line.problem = "unknown option '" + name + "'";
      return line;
    }
  }
  return line;
}

// --- The tray program --------------------------------------------------------------------

// The tray program beside this one (the tray application and the PNG pictures); nothing
// (the reason on stderr) when it is not there.
std::optional<fs::path> findTrayProgram() {
  // Declared outside the try block because the check below still needs it.
  fs::path program;
  try {
    program = trayProgramBeside(runningExecutablePath());
  } catch (const std::system_error& error) {
    printLine(stderr, "tessary: cannot find the program's own folder: " + error.code().message());
    return std::nullopt;
  }
  // Tests for permission to execute, so a file that is there but cannot be run gets the same
  // message as a missing one.
  if (::access(program.c_str(), X_OK) != 0) {
    printLine(stderr, "tessary: cannot find " + std::string(kTrayProgramName) +
                          ", the part of Tessary that needs Qt (the tray application and PNG "
                          "pictures); looked for " + program.string());
    return std::nullopt;
  }
  return program;
}

// Replaces this process by the tray program with the options; returns only when that fails.
int startTrayProgram(const fs::path& program, const ProgramOptions& options) {
  // The first word is the program's own name, as argv[0] is by convention. Only the backend and
  // the verbose flag are passed on.
  std::vector<std::string> arguments{std::string(kTrayProgramName)};
  if (options.backend) {
    arguments.emplace_back("--backend");
    arguments.emplace_back(host::backendName(*options.backend));
  }
  if (options.verbose) arguments.emplace_back("--verbose");
  // The pointers lead into the strings of arguments, so they are collected only after the last
  // word was added: a growing vector moves its strings, and short ones keep their characters
  // inside themselves.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  // execv finds the end of the list by this null pointer.
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  printLine(stderr, "tessary: cannot start " + program.string() + ": " +
                        std::generic_category().message(errno));
  return kFailed;
}

// --- The controller's commands ------------------------------------------------------------

// One of the controller's commands, with its arguments and flags as read.
struct ControllerRequest {
  // The name as the table spells it; prepareRequest and perform compare it with the command
  // constants.
  std::string command;
  std::vector<std::string> arguments;
  bool listLayouts = false;      // restore --list
  std::size_t layoutNumber = 0;  // restore N: N, read by prepareRequest
  bool removeExclusion = false;  // exclude --remove
};

// A layout number: decimal digits only (no sign, no space), from 1, within what a size holds.
std::optional<std::size_t> layoutNumberOf(std::string_view text) {
  const std::optional<std::size_t> number = wholeNumberOf<std::size_t>(text);
  // An empty optional does not equal 0, so text that could not be read passes this line and is
  // returned as nothing below. Zero itself is refused because a layoutNumber of 0 stands for "no
  // number given".
  if (number == 0) return std::nullopt;
  return number;
}

// Checks the arguments here, so a command line that cannot be read exits 2 wherever the
// command would run; makes the grant's path absolute. The problem, or nothing.
std::optional<std::string> prepareRequest(ControllerRequest& request) {
  // A reference to the request's own list, not a copy, so it also shows the absolute path once
  // that is stored at the end.
  const std::vector<std::string>& arguments = request.arguments;
  if (request.command == kSettingsCommand) {
    if (arguments.size() == 1) {
      try {
        parseSettingChange(arguments[0], "0");
      } catch (SettingChangeError error) {
        if (error == SettingChangeError::unknownKey) {
          return describeSettingChangeError(error, arguments[0], "");
        }
      }
    } else if (arguments.size() == 2) {
      try {
        // Only whether this throws matters. The result is dropped, and the words themselves go on
        // to whoever performs the change.
        parseSettingChange(arguments[0], arguments[1]);
      } catch (SettingChangeError error) {
        return describeSettingChangeError(error, arguments[0], arguments[1]);
      }
    }
  } else if (request.command == kRestoreCommand) {
    if (request.listLayouts && !arguments.empty()) return "restore takes --list or N, not both";
    if (!arguments.empty()) {
      const std::optional<std::size_t> number = layoutNumberOf(arguments[0]);
      if (!number) return "restore takes --list or the number of a saved layout (1 the newest)";
      // Stored as a number so that perform need not read the text again.
      request.layoutNumber = *number;
    }
  } else if (request.command == kLoginCommand) {
    // arguments[0] exists: runProgram has already refused a login without its one argument. The
    // same holds for the exclude, grant, pin and unpin branches.
    if (arguments[0] != "on" && arguments[0] != "off") return "login takes on or off";
  } else if (request.command == kExcludeCommand) {
    if (!isExclusionPattern(arguments[0])) {
      return "exclude needs a name pattern: not empty, UTF-8, without \"/\"";
    }
  } else if (request.command == kGrantCommand || request.command == kPinCommand ||
             request.command == kUnpinCommand) {
    if (arguments[0].empty() || arguments[0].find('\0') != std::string::npos) {
      return request.command == kGrantCommand ? "grant needs the path of a folder"
                                              : request.command + " needs the path of an entry";
    }
    // The pinned items keep UTF-8 names only, as the session bus carries UTF-8 only.
    if (request.command != kGrantCommand && !isValidUtf8(arguments[0])) {
      return "cannot " + request.command + " a path that is not UTF-8";
    }
    std::error_code error;
    // Worked out in this process because a relative path means the folder the user typed it in,
    // and the running instance may have another current folder.
    const fs::path absolute = fs::absolute(arguments[0], error);
    if (error) return "cannot make '" + arguments[0] + "' absolute: " + error.message();
    // Tidied as text only: in /home/me, "Desktop/../Desktop/a.txt" becomes /home/me/Desktop/a.txt.
    // Links are not followed and the entry need not exist, which unpin relies on for entries that
    // are gone.
    request.arguments[0] = absolute.lexically_normal().string();
  }
  return std::nullopt;
}

// The request carried out by commands: the controller's here (ControllerCommands) or the
// running instance's (TessaryBusClient), which answer alike.
template <typename Commands>
CommandReply perform(Commands& commands, const ControllerRequest& request) {
  // Expects a request that prepareRequest has passed, since it indexes the arguments without
  // checking them. Both kinds of Commands must offer each method called here with matching
  // arguments, or one of the two instantiations does not compile.
  const std::vector<std::string>& arguments = request.arguments;
  if (request.command == kArrangeCommand) return commands.arrange();
  if (request.command == kRestoreCommand) {
    if (request.listLayouts) return commands.listLayouts();
    // 0 means that no number was given, so a plain restore goes on to the line below.
    if (request.layoutNumber != 0) return commands.restoreLayout(request.layoutNumber);
    return commands.restore();
  }
  if (request.command == kStatusCommand) return commands.status();
  if (request.command == kGrantCommand) return commands.grant(arguments[0]);
  // Only "on" and "off" get this far, so whatever is not "on" means off.
  if (request.command == kLoginCommand) return commands.setLaunchAtLogin(arguments[0] == "on");
  if (request.command == kPinCommand) return commands.pin(arguments[0]);
  if (request.command == kUnpinCommand) return commands.unpin(arguments[0]);
  if (request.command == kExcludeCommand) {
    return request.removeExclusion ? commands.removeExclusion(arguments[0])
                                   : commands.exclude(arguments[0]);
  }
  // What is left is taken to be settings, told apart by the number of arguments. A new controller
  // command needs its own branch above, or it would be carried out as a settings command.
  if (arguments.empty()) return commands.listSettings();
  if (arguments.size() == 1) return commands.querySetting(arguments[0]);
  return commands.changeSetting(arguments[0], arguments[1]);
}

// Builds a whole controller for a single request and takes it down again on return. The --backend
// option counts here, whereas a running instance answers with the backend it was started with.
CommandReply runHere(const ControllerRequest& request, const ProgramOptions& options) {
  auto chooser = std::make_shared<PresetFolderChooser>();
  const Composition composition = composeController(CompositionOptions{
      .mainQueue = std::make_shared<RunLoop>(),
      .folderChooser = chooser,
      .backend = options.backend,
      .verbose = options.verbose,
      // One command and exit: nothing to arrange automatically.
      .watchDesktop = false,
  });
  ControllerCommands commands(composition.controller, chooser, composition.surface->name());
  return perform(commands, request);
}

// The reply of whoever owns the settings: the running instance that owns the bus name, or
// this process when nobody does or there is no session bus. Nothing (with the reason on
// stderr) when the running instance cannot be reached.
std::optional<CommandReply> carryOut(const ControllerRequest& request,
                                     const ProgramOptions& options) {
  // Outside the try block because the client below works on this connection. Connecting and asking
  // are tried separately: without a bus the request can simply run here, but once it may have been
  // sent, a failure needs more care.
  std::optional<SessionBus> bus;
  try {
    bus.emplace(SessionBus::connect());
  } catch (const BusError&) {
    return runHere(request, options);  // a bare terminal: no one else to ask
  }
  try {
    // The client waits up to the ten minutes of kAnswerTimeout for an answer, so a long
    // arrangement is not given up early.
    TessaryBusClient client(*bus, kAnswerTimeout);
    CommandReply reply = perform(client, request);
    if (options.verbose) printLine(stderr, "tessary: carried out by the running instance");
    return reply;
  } catch (const BusError& error) {
    // Without an owner nobody has received the request, so running it here cannot do it twice.
    // After a timeout or a lost connection the other instance may already have acted, so those
    // cases report and stop.
    if (error.kind == BusErrorKind::noOwner) return runHere(request, options);
    if (error.kind == BusErrorKind::timedOut) {
      printLine(stderr, "tessary: the running instance did not answer in time");
    } else if (error.kind == BusErrorKind::disconnected) {
      printLine(stderr, "tessary: the running instance went away before it answered");
    } else {
      // Shows the bus error's name when it has one, else its number, as in "(error 5)".
      printLine(stderr, "tessary: cannot reach the running instance" +
                            (error.name.empty() ? std::string(" (error ") + std::to_string(error.code) + ")"
                                                : " (" + error.name + ")"));
    }
    // Nothing, as opposed to a reply that is not ok: the caller learns that the reason is already
    // on stderr.
    return std::nullopt;
  }
}

int runControllerCommand(const CommandLine& line) {
  // The third value fills listLayouts. The fields after it keep their defaults until the next line
  // and prepareRequest set them.
  ControllerRequest request{std::string(line.command->name), line.arguments,
                            line.flags.contains("--list")};
  request.removeExclusion = line.flags.contains("--remove");
  // Checked before any contact with the bus, so a malformed request never reaches the running
  // instance.
  if (const std::optional<std::string> problem = prepareRequest(request)) {
    return usageError(*problem, line.command);
  }
  const std::optional<CommandReply> reply = carryOut(request, line.options);
  if (!reply) return kFailed;
  // A reply can still turn out to be a usage message; it then exits 2 and not 1. The prefix is
  // looked for in the untranslated text, because a translation need not begin with it.
  if (!reply->ok && reply->message.starts_with("usage: ")) {
    return usageError(reply->message, line.command);
  }
  // A failure goes to stderr, so a script that captures stdout gets results only.
  printLine(reply->ok ? stdout : stderr, translatedReply(reply->message, line.options.language));
  // Notes go to stderr after success as well as failure and do not change the exit status.
  for (const std::string& note : reply->notes) {
    printLine(stderr, "tessary: " + translatedText(note, line.options.language));
  }
  return reply->ok ? kDone : kFailed;
}

// --- watch ----------------------------------------------------------------------------------

// The local date and time, to the second: "2026-03-01 09:30:05".
std::string localTimeText(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  char text[32] = "";
  // localtime_r fills the caller's own structure, so threads do not share a result. It gives null
  // when the year does not fit, and the fixed text then takes the time's place.
  if (::localtime_r(&seconds, &local) == nullptr) return "(unknown time)";
  // With a four-digit year the text has 19 characters, well within the 32.
  std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// The session bus of `watch`, which owns the name on it; nothing when there is no bus.
struct WatchBus {
  // When set, this process owns the bus name; claimBusName empties it in the other cases.
  std::optional<SessionBus> bus;
  bool ownedElsewhere = false;  // another instance owns the name
};

// Ends in one of three ways: a bus that holds the name, ownedElsewhere set and no bus, or no bus
// and a message printed. The last is no failure for watch, which then runs without serving other
// commands.
WatchBus claimBusName() {
  WatchBus claimed;
  try {
    claimed.bus.emplace(SessionBus::connect());
    // False means that another process holds the name. The connection is dropped, since the caller
    // is going to stop.
    if (!claimed.bus->requestName(kBusName)) {
      claimed.ownedElsewhere = true;
      claimed.bus.reset();
    }
  } catch (const BusError& error) {
    printLine(stderr, std::string("tessary: ") +
                          (error.kind == BusErrorKind::unavailable ? "no session bus"
                                                                   : "cannot own the bus name") +
                          "; other commands will not reach this one");
    // requestName may have thrown after the connection was made. Dropping it keeps the rule that a
    // bus that is present has the name.
    claimed.bus.reset();
  }
  return claimed;
}

// Sets up in a fixed order: signals, bus name, controller, observer, bus object, and then the
// loop. The steps after the loop undo the parts that refer to this function's locals.
int runWatch(const CommandLine& line) {
  auto loop = std::make_shared<RunLoop>();
  // Before any thread starts, so that the signals reach the loop and no other thread.
  loop->stopOnSignals({SIGINT, SIGTERM});

  WatchBus claimed = claimBusName();
  // Settled before the controller is built, so a second watcher leaves without ever starting to
  // watch the folder.
  if (claimed.ownedElsewhere) {
    printLine(stderr,
              "tessary: Tessary already runs for this user (the tray application or another "
              "watch), and it watches the Desktop folder itself");
    return kFailed;
  }
  std::optional<SessionBus>& bus = claimed.bus;

  auto chooser = std::make_shared<PresetFolderChooser>();
  const Composition composition = composeController(CompositionOptions{
      .mainQueue = loop,
      .folderChooser = chooser,
      .backend = line.options.backend,
      .verbose = line.options.verbose,
      .watchDesktop = true,
  });
  TessaryController& controller = *composition.controller;
  // Shared because the bus object is given it as well. Requests from the bus therefore act on the
  // same controller that does the watching.
  auto commands = std::make_shared<ControllerCommands>(composition.controller, chooser,
                                                       composition.surface->name());

  // Each new status message, once it is in place.
  const auto observer = controller.addObserver([&](ObservedProperty property) {
    // The controller reports other properties too; only the status message is printed.
    if (property != ObservedProperty::statusMessage) return;
    // Posted, not printed on the spot, so the message is read once the change is complete. The
    // weak pointer keeps a waiting task from holding the controller alive. The task prints the
    // message as it is when it runs, so after two quick changes the newer text may appear twice.
    loop->post([weak = std::weak_ptr(composition.controller), language = line.options.language] {
      if (auto c = weak.lock()) {
        printLine(stdout, localTimeText(std::chrono::system_clock::now()) + " " +
                              translatedText(c->statusMessage(), language));
      }
    });
  });

  // Both stay empty without a bus. They are declared after bus and commands, so they are destroyed
  // before them.
  std::optional<TessaryBusObject> object;
  std::optional<SessionBusSource> source;
  if (bus) {
    try {
      // No settings window here: ShowSettings says how to stop this watcher.
      object.emplace(*bus, commands, loop, nullptr);
      source.emplace(*bus);
      // From here on, the loop that drives the controller also handles the bus, so run() serves
      // both.
      loop->addSource(*source);
    } catch (const BusError&) {
      printLine(stderr, "tessary: cannot serve other commands on the session bus");
      // Also drops an object that was made before a later step failed. The watcher goes on without
      // serving commands.
      object.reset();
    }
  }
  // A hint and no error: the grant can still arrive over the bus while the loop runs.
  if (!controller.desktopURL()) {
    printLine(stderr, "tessary: no Desktop folder is granted yet (tessary grant PATH); "
                      "watching starts with the grant");
  }
  // Also only a hint; the setting can be turned on later through the running watcher.
  if (!controller.settings().automaticallyArrange) {
    printLine(stderr, "tessary: automaticallyArrange is off, so changes are not arranged "
                      "(tessary settings automaticallyArrange on)");
  }
  printLine(stdout, "watching " +
                        (controller.desktopURL() ? controller.desktopURL()->path()
                                                 : std::string("(no folder granted)")) +
                        " on the " + composition.surface->name() +
                        " desktop; stop with Ctrl-C");
  // Blocks until one of the two signals stops the loop; all the arranging and answering happens in
  // here.
  loop->run();
  // Taken out of the loop first, while the source still exists, and only then is the object that
  // serves the commands dropped.
  if (source) loop->removeSource(*source);
  object.reset();
  // The observer captured locals by reference, so it is taken off before they go out of scope.
  controller.removeObserver(observer);
  return kDone;
}

// --- show -----------------------------------------------------------------------------------

// Says which picture was written, or why it was not. Whether it was.
bool reportPicture(const std::string& file, const std::function<void()>& write) {
  try {
    // The caller's function does the drawing and the writing; it must throw system_error or
    // PictureError to have a failure reported here, since nothing else is caught.
    write();
    printLine(stdout, file);
    return true;
  } catch (const std::system_error& error) {
    printLine(stderr, "tessary: cannot write " + file + ": " + error.code().message());
  } catch (PictureError) {
    printLine(stderr, "tessary: cannot draw " + file + " (" + std::string(kTrayProgramName) +
                          " did not render the picture)");
  }
  // Reached after either error, once the reason has been printed.
  return false;
}

// Reads the desktop for show and the dry run; prints why not and gives nothing when it cannot.
std::optional<DesktopScene> readDesktop(const CommandLine& line, bool withPlan) {
  // Opens the desktop and the settings directly, with no controller and no bus. The scene
  // therefore shows the backend chosen for this process, even while another instance runs.
  const UserPaths paths = currentUserPaths();
  const std::shared_ptr<host::DesktopSurface> surface = makeDesktopSurface(paths, line.options.backend);
  const AppSettings settings = makeSettingsStore(paths)->loadSettings();
  try {
    // withPlan asks for the planned moves too. A scene can come back without a plan, so callers
    // test scene.plan before using it.
    return readScene(*surface, settings, userNameCollation(),
                     URL::fileURL(paths.desktopFolder.string(), true),
                     makeDateAddedRecord(paths), withPlan);
  } catch (const std::system_error& error) {
    printLine(stderr, "tessary: cannot read the desktop: " + error.code().message());
  } catch (...) {
    // Whatever else a backend throws ends here, reported with the backend's name in place of a
    // cause.
    printLine(stderr, "tessary: cannot read the " + surface->name() + " desktop");
  }
  return std::nullopt;
}

int runShow(const CommandLine& line) {
  const bool withPlan = line.flags.contains("--plan");
  const std::optional<DesktopScene> read = readDesktop(line, withPlan);
  if (!read) return kFailed;
  const DesktopScene& scene = *read;
  // One output that fails does not stop the others. The status remembers it, so with --svg and
  // --png together the PNG is still tried after the SVG failed.
  int status = kDone;
  if (line.flags.contains("--json")) std::fputs(sceneJson(scene).c_str(), stdout);
  if (const auto svg = line.values.find("--svg"); svg != line.values.end()) {
    if (!reportPicture(svg->second, [&] { writeFileInPlace(svg->second, sceneSvg(scene)); })) {
      status = kFailed;
    }
  }
  if (const auto png = line.values.find("--png"); png != line.values.end()) {
    const std::optional<fs::path> tray = findTrayProgram();
    // Only PNG pictures need the tray program. If it is not found, findTrayProgram has already
    // said why, and the picture is not tried.
    if (!tray || !reportPicture(png->second, [&] { PngPictures(*tray).write(scene, png->second); })) {
      status = kFailed;
    }
  }
  // The map is the default output. For show, values can hold only --svg and --png, so asking for
  // JSON or any picture leaves the map out, and the plan printed after it.
  if (!line.flags.contains("--json") && line.values.empty()) {
    std::fputs(queueMap(scene).c_str(), stdout);
    if (withPlan && scene.plan) std::fputs(planText(*scene.plan).c_str(), stdout);
  }
  // Reported last, after what could be shown was shown; the exit status is still 1 because the
  // plan was asked for.
  if (withPlan && !scene.plan) {
    printLine(stderr, "tessary: no plan: the display gives no grid or the Desktop folder "
                      "cannot be read");
    status = kFailed;
  }
  // The map, the plan and the JSON are written with fputs, which does not flush as printLine does.
  std::fflush(stdout);
  return status;
}

// arrange --dry-run: the moves an arrangement would make now, worked out here without the
// running instance, since nothing is moved or stored.
int runDryRun(const CommandLine& line) {
  // The scene is read with its plan; a missing plan is a failure here, as the plan is the whole
  // output.
  const std::optional<DesktopScene> scene = readDesktop(line, true);
  if (!scene) return kFailed;
  if (!scene->plan) {
    printLine(stderr, "tessary: nothing can be planned: the display gives no grid or the "
                      "Desktop folder cannot be read");
    return kFailed;
  }
  std::fputs(planText(*scene->plan).c_str(), stdout);
  std::fflush(stdout);
  return kDone;
}

}  // namespace

// The order of the checks decides what wins when a line asks for several things: a problem, the
// program's help, the version, the tray program, a command's help, the argument count and then the
// command itself.
int runProgram(int argc, char** argv) {
  const CommandLine line = readCommandLine(argc, argv);
  // Comes first, so "--help --bogus" exits 2 and prints no help.
  if (!line.problem.empty()) return usageError(line.problem, line.command);
  if (line.programHelp) {
    printProgramHelp();
    return kDone;
  }
  if (line.version) {
    std::printf("tessary %s\n", TESSARY_VERSION);
    return kDone;
  }
  // Options alone, or no words at all, start the tray application. startTrayProgram comes back
  // only when that failed, so its result is the exit status.
  if (!line.command) {
    const std::optional<fs::path> tray = findTrayProgram();
    if (!tray) return kFailed;
    return startTrayProgram(*tray, line.options);
  }
  const CommandInfo& info = *line.command;
  // Before the argument count, so "grant --help" works without a PATH.
  if (line.commandHelp) {
    printCommandHelp(info);
    return kDone;
  }
  // For example, restore allows 0 to 1 arguments, so "restore 1 2" stops here. Everything below
  // may count on the bounds of the table.
  if (line.arguments.size() < info.minArguments || line.arguments.size() > info.maxArguments) {
    return usageError("usage: tessary " + std::string(info.name) +
                          (info.synopsis.empty() ? "" : " " + std::string(info.synopsis)),
                      &info);
  }
  if (info.name == "help") {
    if (line.arguments.empty()) {
      printProgramHelp();
      return kDone;
    }
    const CommandInfo* asked = commandNamed(line.arguments[0]);
    if (!asked) return usageError("unknown command '" + line.arguments[0] + "'", &info);
    printCommandHelp(*asked);
    return kDone;
  }
  // Must come before the test for controller commands: arrange is one of them and
  // ControllerRequest has no field for --dry-run, so the request would move the icons.
  if (info.name == "arrange" && line.flags.contains("--dry-run")) return runDryRun(line);
  if (isControllerCommand(info.name)) return runControllerCommand(line);
  if (info.name == "watch") return runWatch(line);
  if (info.name == "show") return runShow(line);
  // Of the table's commands only demo is left here. A new one needs a branch above this line, or
  // it would run the demo.
  std::optional<fs::path> out;
  if (const auto found = line.values.find("--out"); found != line.values.end()) out = found->second;
  // Looked up before the demo starts, because its pictures include PNG files, which the tray
  // program draws.
  const std::optional<fs::path> tray = findTrayProgram();
  if (!tray) return kFailed;
  return runDemo(line.options, out, *tray);
}

}  // namespace tessary::cli
