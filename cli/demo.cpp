// The demo: a throw-away home, a Desktop folder with entries of every kind added at staggered
// dates, and the controller's commands run through the same handlers as the command line's,
// each step shown as text and pictures.
#include "cli/demo.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/composition.h"
#include "app/controller_commands.h"
#include "app/preset_folder_chooser.h"
#include "app/run_loop.h"
#include "base/atomic_file.h"
#include "cli/desktop_scene.h"
#include "cli/display_text.h"
#include "cli/png_pictures.h"
#include "core/localized_compare.h"

namespace tessary::cli {
namespace {

namespace fs = std::filesystem;

// Plays a fixed five-step session on the simulated desktop and returns 0 only if its commands and
// pictures succeeded. A temporary home is made and put in the environment first, then the Desktop
// folder is filled, the controller composed and the arrival dates recorded; only after that does
// the composition move into the object that runs the steps. Each step sends typed words to the
// command handlers, then reads the surface, settings and record afresh to print a map and write an
// SVG and a PNG. A failed command or picture does not stop the session but is remembered for the
// exit status.
struct DemoEntry {
  const char* name;
  bool folder;
  // Counts from 1, and each day from 1 to 31 occurs once, so no two entries tie for a place by
  // date.
  int day;  // the day of March 2024 the entry joined the Desktop folder
};

// About thirty entries; their dates are staggered in another order than their names, so the
// queue differs from the desktop's own alphabetical order.
constexpr std::array<DemoEntry, 31> kEntries = {{
    {"Projects", true, 4},           {"invoice-0412.pdf", false, 17},
    {"notes.txt", false, 2},         {"say \"hello\".txt", false, 23},
    {"back\\slash.txt", false, 9},   {"\xF0\x9F\x8E\x89 party.png", false, 28},
    {"报告 2024.docx", false, 12},   {"Photos", true, 7},
    {"budget.ods", false, 21},       {"setup.sh", false, 1},
    {"song.mp3", false, 26},         {"Archive", true, 15},
    {"letter.odt", false, 5},        {"slides.pdf", false, 19},
    {"code.py", false, 11},          {"table.csv", false, 30},
    {"disk.iso", false, 8},          {"page.html", false, 24},
    {"Drafts", true, 13},            {"todo.md", false, 3},
    {"report 2.pdf", false, 16},     {"report 10.pdf", false, 18},
    {"screenshot.png", false, 27},   {"Downloads old", true, 6},
    {"recipe.txt", false, 22},       {"map.svg", false, 10},
    {"tickets.pdf", false, 29},      {"contract.pdf", false, 14},
    {"ideas.txt", false, 20},        {"backup.tar.gz", false, 25},
    {".secret-notes", false, 31},
}};

// The three entries deleted half-way: early, middle and late in the queue.
constexpr std::array<const char*, 3> kDeleted = {"todo.md", "map.svg", "ideas.txt"};

constexpr double kMarch2024 = 1'709'251'200;  // 2024-03-01 00:00 UTC
constexpr double kDay = 86'400;

// The last argument 1 makes setenv replace a value inherited from the user's session. setenv
// copies the text, so a temporary path may be passed.
bool setVariable(const char* name, const fs::path& value) {
  return ::setenv(name, value.c_str(), 1) == 0;
}

// The throw-away home with its XDG folders, set for this process. Empty when it cannot be made.
std::optional<fs::path> makeThrowAwayHome() {
  std::string pattern = (fs::temp_directory_path() / "tessary-demo.XXXXXX").string();
  // mkdtemp replaces the six X characters inside the string's own buffer, so the pattern holds the
  // real folder name only after this call.
  if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  const fs::path home = pattern;
  const fs::path runtime = home / "run";
  std::error_code error;
  for (const char* folder : {".config", ".local/state", ".local/share", ".cache", "Desktop"}) {
    fs::create_directories(home / folder, error);
    if (error) return std::nullopt;
  }
  // Made apart from the other folders because XDG_RUNTIME_DIR must be accessible to its owner
  // alone, hence mode 0700.
  if (::mkdir(runtime.c_str(), 0700) != 0) return std::nullopt;
  // The environment belongs to the whole process and is inherited by programs it starts later, so
  // this has to come before anything that looks up the home or XDG folders.
  const bool set = setVariable("HOME", home) && setVariable("XDG_CONFIG_HOME", home / ".config") &&
                   setVariable("XDG_STATE_HOME", home / ".local/state") &&
                   setVariable("XDG_DATA_HOME", home / ".local/share") &&
                   setVariable("XDG_CACHE_HOME", home / ".cache") &&
                   setVariable("XDG_RUNTIME_DIR", runtime);
  if (!set) return std::nullopt;
  return home;
}

// Fills the folder from the table and stops at the first entry that cannot be made. Each file
// holds its own name as its one line of text.
bool makeEntries(const fs::path& desktop) {
  for (const DemoEntry& entry : kEntries) {
    const fs::path path = desktop / entry.name;
    std::error_code error;
    if (entry.folder) {
      fs::create_directory(path, error);
      if (error) return false;
    } else {
      // The stream is a temporary, so the file is already closed when its existence is checked on
      // the next line.
      std::ofstream(path) << entry.name << "\n";
      if (!fs::exists(path)) return false;
    }
  }
  return true;
}

class Demo {
 public:
  // The parameter is moved from in the first initializer, so the later ones must read the
  // controller and surface from the member, not from the parameter.
  Demo(Composition composition, std::shared_ptr<PresetFolderChooser> chooser,
       const PngPictures& pictures, fs::path out, Language language)
      : composition_(std::move(composition)),
        pictures_(pictures),
        commands_(composition_.controller, std::move(chooser), composition_.surface->name()),
        out_(std::move(out)),
        language_(language) {}

  // Runs one command through the command line's handlers and prints its reply.
  bool command(std::vector<std::string> words) {
    const CommandReply response = carryOut(words);
    std::string typed = "tessary";
    for (const std::string& word : words) typed += " " + word;
    std::printf("  $ %s\n  %s%s\n", terminalText(typed, false).c_str(),
                response.ok ? "" : "FAILED: ",
                terminalText(translatedReply(response.message, language_)).c_str());
    // Put together with the earlier result, so a later success cannot hide a failure.
    ok_ = ok_ && response.ok;
    return response.ok;
  }

  // Prints the queue map and writes the step's pictures.
  void show(const std::string& name, const std::string& title) {
    // One reading of the scene feeds the text map, the SVG and the PNG, so the three show the same
    // moment.
    const DesktopScene scene = readScene(
        *composition_.surface, composition_.controller->settings(), userNameCollation(),
        URL::fileURL(composition_.paths.desktopFolder.string(), true), composition_.record);
    std::printf("\n  %s (as on screen; each number is an icon's place in the queue):\n",
                title.c_str());
    std::fputs(queueMap(scene).c_str(), stdout);
    const fs::path base = out_ / name;
    try {
      // replace_extension changes its path in place, hence the copies of the base. It would also
      // cut a step name at its last dot: "2.5-x" would become "2.svg".
      writeFileInPlace(fs::path(base).replace_extension(".svg"), sceneSvg(scene));
      pictures_.write(scene, fs::path(base).replace_extension(".png"));
    } catch (const std::system_error& error) {
      std::fprintf(stderr, "tessary: cannot write the pictures of %s: %s\n", name.c_str(),
                   error.code().message().c_str());
      ok_ = false;
    } catch (PictureError) {
      std::fprintf(stderr, "tessary: cannot draw %s.png\n", name.c_str());
      ok_ = false;
    }
    std::printf("  pictures: %s.png, %s.svg\n", base.c_str(), base.c_str());
  }

  // The commands the demo types: grant PATH, settings KEY VALUE, arrange, restore.
  CommandReply carryOut(const std::vector<std::string>& words) {
    // Needs at least one word. A missing argument makes at() throw, and a first word that matches
    // none of the three names runs arrange.
    if (words[0] == kGrantCommand) return commands_.grant(words.at(1));
    if (words[0] == kSettingsCommand) return commands_.changeSetting(words.at(1), words.at(2));
    if (words[0] == kRestoreCommand) return commands_.restore();
    return commands_.arrange();
  }

  void step(const char* text) { std::printf("\n== %s\n", text); }
  bool ok() const { return ok_; }
  host::DesktopSurface& surface() { return *composition_.surface; }
  const fs::path& desktop() const { return composition_.paths.desktopFolder; }

 private:
  // Must stay declared before the command handlers: members are initialized in declaration order,
  // and the handlers are built from this one's controller and surface.
  Composition composition_;
  // Only a reference, so the caller's object must outlive this one; runDemo declares it earlier
  // for that reason.
  const PngPictures& pictures_;
  ControllerCommands commands_;
  fs::path out_;
  Language language_;
  bool ok_ = true;
};

// Where a person had left the icons: scattered over the display, none on top of another,
// every seventh never placed. The same picture on every run.
void scatterIcons(host::DesktopSurface& surface) {
  std::vector<std::pair<std::string, Point>> placements;
  std::uint32_t seed = 20240301;
  // A linear congruential generator whose 32-bit unsigned arithmetic wraps by definition, so the
  // fixed seed gives the same sequence everywhere. The low eight bits are dropped because they
  // repeat after short periods. The result lies from 0 to range - 1.
  const auto next = [&seed](std::uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>((seed >> 8) % range);
  };
  const std::vector<std::string> paths = surface.itemPaths();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Leaves out indices 6, 13, 20 and 27 of the list, so those items get no position here.
    if (i % 7 == 6) continue;
    Point point;
    for (int attempt = 0; attempt < 200; ++attempt) {
      // Gives x from 90 to 1329 and y from 90 to 769.
      point = Point{90 + next(1240), 90 + next(680)};
      // Two icons collide only when they are near in both directions: (100, 100) and (150, 200)
      // are clear, since 50 is under 100 but 100 is not under 80. After 200 tries the last point
      // is used, which bounds the search.
      const bool clear = std::none_of(placements.begin(), placements.end(), [&](const auto& other) {
        return std::abs(other.second.x - point.x) < 100 && std::abs(other.second.y - point.y) < 80;
      });
      if (clear) break;
    }
    placements.emplace_back(paths[i], point);
  }
  surface.setPositions(placements);
}

}  // namespace

int runDemo(const ProgramOptions& options, std::optional<fs::path> outputFolder,
            const fs::path& trayProgram) {
  const std::optional<fs::path> home = makeThrowAwayHome();
  if (!home) {
    std::fputs("tessary: cannot make the demo's home folder\n", stderr);
    return 1;
  }
  // A relative folder is resolved against the current directory; without one the pictures go
  // inside the temporary home.
  const fs::path out = outputFolder ? fs::absolute(*outputFolder) : *home / "pictures";
  std::error_code error;
  fs::create_directories(out, error);
  if (error) {
    std::fprintf(stderr, "tessary: cannot make %s: %s\n", out.c_str(), error.message().c_str());
    return 1;
  }
  std::printf("Tessary demo in the throw-away home %s\n(the simulated desktop; your own files "
              "and a running Tessary are not touched)\n",
              home->c_str());
  const fs::path desktop = *home / "Desktop";
  if (!makeEntries(desktop)) {
    std::fputs("tessary: cannot fill the demo's Desktop folder\n", stderr);
    return 1;
  }

  const PngPictures pictures(trayProgram);
  // The controller and the command handlers share this one object, which links the two sides;
  // separate choosers would not know of each other.
  auto chooser = std::make_shared<PresetFolderChooser>();
  Composition composition = composeController(CompositionOptions{
      .mainQueue = std::make_shared<RunLoop>(),
      .folderChooser = chooser,
      .backend = host::DesktopBackend::simulated,
      .verbose = options.verbose,
      // The demo records the entries' dates itself and arranges by command only.
      .watchDesktop = false,
  });
  // The dates the entries joined the folder, as the monitor would have seen them arrive.
  for (const DemoEntry& entry : kEntries) {
    // Keyed by the entry's full path, and done while the composition is still owned here. Day 4
    // becomes 1709251200 + 3 * 86400 = 1709510400, midnight UTC on 4 March.
    composition.record->entryArrived((desktop / entry.name).string(),
                                     Date{kMarch2024 + kDay * (entry.day - 1)});
  }
  Demo demo(std::move(composition), chooser, pictures, out, options.language);

  demo.step("1. A Desktop folder of 31 entries (one hidden), added on staggered days of "
            "March 2024; icons where a person left them");
  scatterIcons(demo.surface());
  demo.show("1-before", "The desktop before");

  demo.step("2. Grant the Desktop folder, confirm the desktop does not sort by itself, arrange");
  demo.command({"grant", desktop.string()});
  demo.command({"settings", "finderLayoutConfirmed", "true"});
  demo.command({"arrange"});
  demo.show("2-arranged", "The queue");

  demo.step("3. Delete three entries; arrange again keeping the gaps (fillGaps off)");
  for (const char* name : kDeleted) {
    // Removes only the files, from places 3, 10 and 20 by date; the record of arrivals is not told
    // here.
    fs::remove(desktop / name, error);
    std::printf("  deleted %s\n", name);
  }
  // Settings are changed before arranging, because the arrange command carries no options of its
  // own.
  demo.command({"settings", "fillGaps", "false"});
  demo.command({"arrange"});
  demo.show("3-gaps-kept", "The queue with its gaps");

  demo.step("4. Arrange again closing the gaps (fillGaps on)");
  demo.command({"settings", "fillGaps", "true"});
  demo.command({"arrange"});
  demo.show("4-gaps-closed", "The queue closed up");

  demo.step("5. Restore the positions saved before the last arrangement");
  // The last arrangement is that of step 4, so the layout to come back is the one with gaps from
  // step 3, not the scattered one of step 1.
  demo.command({"restore"});
  demo.show("5-restored", "The desktop restored");

  std::printf("\nPictures of every step: %s\n", out.c_str());
  // Nothing here deletes the home. When no output folder was given, removing it removes the
  // pictures too.
  std::printf("The demo's home stays for a look; remove it with: rm -rf %s\n", home->c_str());
  return demo.ok() ? 0 : 1;
}

}  // namespace tessary::cli
