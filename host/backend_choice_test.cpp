/*
 * Checks the choice of desktop backend at two depths: process lists built by hand go straight to
 * chooseBackend, while the session tests write a fake process tree to disk, read it back with
 * listProcesses and choose from that. FakeProcTest owns the temporary tree and SessionChoiceTest
 * adds numbered processes to it; a process's directory has to exist before its environ or cmdline
 * is written. The remaining tests cover status parsing, script lookup, backend names, the
 * simulated surface's factory, and a DesktopProcess that must leave another session's desktop
 * alone.
 */
#include "host/backend_choice.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "desktop/finder_desktop_error.h"

namespace tessary::host {
namespace {

TEST(ProcStatusTest, ReadsNameAndRealUid) {
  // The Uid line starts with the real and then the effective user id. The two differ here, so the
  // expected 1000 shows that the first is taken, not 1001.
  const auto entry = parseProcStatus(
      42, "Name:\tnemo-desktop\nUmask:\t0002\nState:\tS (sleeping)\nUid:\t1000\t1001\t1000\t1000\n");
  ASSERT_TRUE(entry);
  EXPECT_EQ(*entry, (ProcessEntry{42, 1000, "nemo-desktop", {}}));
}

TEST(ProcStatusTest, RefusesMissingOrMalformedFields) {
  // In turn: nothing at all, no Uid, no Name, a user id that is not a number, an empty name, and a
  // negative id. One bad field is enough to lose the entry.
  for (const char* text : {"", "Name:\tcaja\n", "Uid:\t1000\t1000\t1000\t1000\n",
                           "Name:\tcaja\nUid:\tx\t1\n", "Name:\t\nUid:\t1\n",
                           "Name:\tcaja\nUid:\t-1\t1\n"}) {
    EXPECT_FALSE(parseProcStatus(1, text)) << text;
  }
}

class FakeProcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test programs that run at the same time out of each other's
    // tree.
    root_ = std::filesystem::temp_directory_path() /
            ("tessary-proc-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  void process(const std::string& dir, const std::string& status) {
    std::filesystem::create_directories(root_ / dir);
    std::ofstream(root_ / dir / "status") << status;
  }
  // Call process() for the same directory first: an ofstream creates no directories, and a failed
  // open goes unnoticed here. Binary mode keeps the NUL separators as they are.
  void environment(const std::string& dir, const std::string& text) {
    std::ofstream(root_ / dir / "environ", std::ios::binary) << text;
  }
  std::filesystem::path root_;
};

TEST_F(FakeProcTest, ListsNumericEntriesWithReadableStatus) {
  process("1", "Name:\tsystemd\nUid:\t0\t0\t0\t0\n");
  process("812", "Name:\tnemo-desktop\nUid:\t1000\t1000\t1000\t1000\n");
  // The length is given because the text has NULs inside; without it the string would end after
  // DISPLAY=:0. The 29 is 11 bytes, 17 bytes and the literal's own terminator.
  environment("812", std::string("DISPLAY=:0\0XDG_SESSION_ID=4\0", 29));
  process("self", "Name:\tnemo-desktop\nUid:\t0\t0\t0\t0\n");
  process("913", "garbage");
  std::filesystem::create_directories(root_ / "914");  // gone before its status was read
  auto processes = listProcesses(root_);
  // Directory iteration has no fixed order, so the list is sorted by pid before it is compared.
  std::sort(processes.begin(), processes.end(),
            [](const auto& a, const auto& b) { return a.pid < b.pid; });
  // Process 1 has no environ file and is still listed, with an empty identity.
  EXPECT_EQ(processes, (std::vector<ProcessEntry>{
                           {1, 0, "systemd", {}},
                           {812, 1000, "nemo-desktop", {":0", "", "4", ""}}}));
  EXPECT_TRUE(listProcesses(root_ / "missing").empty());
}

TEST(BackendChoiceTest, RunningDesktopOfThisUserDecides) {
  // Every entry and the asking session share this identity, so in this table the user, the program
  // name and the desktop variable alone decide.
  const SessionIdentity here{":0", "", "", ""};
  const std::vector<ProcessEntry> nemoOfOther{{5, 1001, "nemo-desktop", here},
                                              {6, 1000, "bash", here}};
  const std::vector<ProcessEntry> nemo{{5, 1000, "nemo-desktop", here}};
  const std::vector<ProcessEntry> caja{{5, 1000, "caja", here}};
  // Caja stands first, so the answer Nemo for an unset variable comes from the ranking and not
  // from the order of the list. MATEX gives Nemo too: a name in the variable has to match as a
  // whole, or the prefix MATE would have picked Caja.
  const std::vector<ProcessEntry> both{{5, 1000, "caja", here}, {6, 1000, "nemo-desktop", here}};
  const std::vector<ProcessEntry> plasma{{5, 1000, "plasmashell", here}};
  const std::vector<ProcessEntry> plasmaOfOther{{5, 1001, "plasmashell", here}};
  const std::vector<ProcessEntry> pcmanfm{{5, 1000, "pcmanfm", here}};
  const std::vector<ProcessEntry> pcmanfmOfOther{{5, 1001, "pcmanfm", here}};
  const std::vector<ProcessEntry> pcmanfmAndNemo{{5, 1000, "pcmanfm", here},
                                                 {6, 1000, "nemo-desktop", here}};
  const std::vector<ProcessEntry> pcmanfmQt{{5, 1000, "pcmanfm-qt", here}};
  const std::vector<ProcessEntry> pcmanfmQtAndPcmanfm{{5, 1000, "pcmanfm-qt", here},
                                                      {6, 1000, "pcmanfm", here}};
  const std::vector<ProcessEntry> plasmaAndNemo{{5, 1000, "plasmashell", here},
                                                {6, 1000, "nemo-desktop", here}};
  const std::vector<ProcessEntry> xfdesktop{{5, 1000, "xfdesktop", here}};
  const std::vector<ProcessEntry> xfdesktopOfOther{{5, 1001, "xfdesktop", here}};
  const std::vector<ProcessEntry> xfdesktopAndNemo{{5, 1000, "xfdesktop", here},
                                                   {6, 1000, "nemo-desktop", here}};
  struct Case {
    const std::vector<ProcessEntry>* processes;
    const char* xdg;
    DesktopBackend expected;
  };
  const Case cases[] = {
      {&nemoOfOther, "X-Cinnamon", DesktopBackend::simulated},
      {&nemo, nullptr, DesktopBackend::nemo},
      {&nemo, "MATE", DesktopBackend::nemo},
      {&caja, nullptr, DesktopBackend::caja},
      {&caja, "X-Cinnamon", DesktopBackend::caja},
      {&both, "X-Cinnamon", DesktopBackend::nemo},
      {&both, "ubuntu:MATE", DesktopBackend::caja},
      {&both, "MATEX", DesktopBackend::nemo},
      {&both, nullptr, DesktopBackend::nemo},
      {&plasma, "KDE", DesktopBackend::plasma},
      {&plasma, nullptr, DesktopBackend::plasma},
      {&plasmaOfOther, "KDE", DesktopBackend::simulated},
      // Nemo drawing the desktop of a Plasma session, or Plasma's shell in Cinnamon.
      {&plasmaAndNemo, "KDE", DesktopBackend::plasma},
      {&plasmaAndNemo, "X-Cinnamon", DesktopBackend::nemo},
      {&pcmanfm, "LXDE", DesktopBackend::lxde},
      {&pcmanfmOfOther, "LXDE", DesktopBackend::simulated},
      // pcmanfm as the file manager of another desktop, or of none.
      {&pcmanfm, nullptr, DesktopBackend::simulated},
      {&pcmanfm, "XFCE", DesktopBackend::simulated},
      {&pcmanfmAndNemo, "X-Cinnamon", DesktopBackend::nemo},
      {&pcmanfmAndNemo, "LXDE", DesktopBackend::lxde},
      {&xfdesktop, "XFCE", DesktopBackend::xfce},
      {&xfdesktop, nullptr, DesktopBackend::xfce},
      {&xfdesktopOfOther, "XFCE", DesktopBackend::simulated},
      // Nemo drawing the desktop of an Xfce session, or xfdesktop in Cinnamon.
      {&xfdesktopAndNemo, "XFCE", DesktopBackend::xfce},
      {&xfdesktopAndNemo, "X-Cinnamon", DesktopBackend::nemo},
      {&xfdesktopAndNemo, nullptr, DesktopBackend::nemo},
      {&pcmanfmQt, "LXQt", DesktopBackend::lxqt},
      // pcmanfm-qt as the file manager of another desktop, or of none.
      {&pcmanfmQt, nullptr, DesktopBackend::simulated},
      {&pcmanfmQt, "LXDE", DesktopBackend::simulated},
      {&pcmanfmQt, "KDE", DesktopBackend::simulated},
      {&pcmanfmQtAndPcmanfm, "LXQt", DesktopBackend::lxqt},
      {&pcmanfmQtAndPcmanfm, "LXDE", DesktopBackend::lxde},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chooseBackend(*c.processes, {1000, here}, c.xdg), c.expected)
        << (c.xdg ? c.xdg : "(unset)") << " with " << c.processes->size() << " processes";
  }
}

// A process in the fake /proc: its name, real user id and environment (NAME=VALUE lines,
// written NUL-separated as the kernel does; null: the environ file cannot be read).
struct ListedProcess {
  const char* name;
  unsigned long uid;
  const char* environment;
};

class SessionChoiceTest : public FakeProcTest {
 protected:
  void add(const ListedProcess& fake) {
    const std::string dir = std::to_string(next_++);
    // Only the first id is the fake's user; the other three are 0, so reading the wrong column
    // would miss the expected desktops.
    process(dir, std::string("Name:\t") + fake.name + "\nUid:\t" + std::to_string(fake.uid) +
                     "\t0\t0\t0\n");
    if (fake.environment == nullptr) return;
    std::string text(fake.environment);
    // The case tables separate variables by newlines because a C string ends at its first NUL; the
    // NULs are put in here.
    std::replace(text.begin(), text.end(), '\n', '\0');
    environment(dir, text);
  }
  // Counts on through a test and is never reset, so each process gets its own directory and next_
  // - 1 names the one added last.
  int next_ = 100;
};

// This session: user 1000 on the X server :0, login session 3, the user's bus.
constexpr const char* kHere =
    "DISPLAY=:0\nXDG_SESSION_ID=3\nDBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus\n";

// The rows pin how two environments are matched. Both sides need a display and it must be equal, a
// screen suffix such as .0 being ignored. A login session or bus address that the desktop's
// environ lacks does no harm, but one that differs rules the desktop out, as does a different
// Wayland display. The session outweighs the desktop variable: with caja here and nemo on :1,
// X-Cinnamon still gives Caja.
TEST_F(SessionChoiceTest, OnlyADesktopOfThisSessionIsChosen) {
  struct Case {
    const char* what;
    const char* ours;  // this process's environment
    std::vector<ListedProcess> processes;
    const char* xdg;
    DesktopBackend expected;
  };
  const Case cases[] = {
      {"nemo of this session", kHere, {{"nemo-desktop", 1000, kHere}}, nullptr,
       DesktopBackend::nemo},
      {"same X server, screen number spelt out", kHere,
       {{"nemo-desktop", 1000, "DISPLAY=:0.0\nXDG_SESSION_ID=3\n"}}, nullptr,
       DesktopBackend::nemo},
      {"desktop started without login session or bus variables", kHere,
       {{"caja", 1000, "DISPLAY=:0\nHOME=/home/u\n"}}, nullptr, DesktopBackend::caja},
      {"a program named caja in another session", kHere,
       {{"caja", 1000, "DISPLAY=:1\nXDG_SESSION_ID=7\n"}}, nullptr, DesktopBackend::simulated},
      {"same display number, another login session", kHere,
       {{"caja", 1000, "DISPLAY=:0\nXDG_SESSION_ID=7\n"}}, nullptr, DesktopBackend::simulated},
      {"same display, a private session bus", kHere,
       {{"nemo-desktop", 1000, "DISPLAY=:0\nDBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/b\n"}},
       nullptr, DesktopBackend::simulated},
      {"a desktop without any display", kHere, {{"nemo-desktop", 1000, "HOME=/home/u\n"}},
       nullptr, DesktopBackend::simulated},
      {"environment not readable", kHere, {{"nemo-desktop", 1000, nullptr}}, nullptr,
       DesktopBackend::simulated},
      {"another user's desktop on this display", kHere, {{"nemo-desktop", 1001, kHere}},
       nullptr, DesktopBackend::simulated},
      {"no display here, desktop elsewhere", "XDG_SESSION_ID=3\n",
       {{"caja", 1000, "DISPLAY=:0\nXDG_SESSION_ID=3\n"}}, nullptr, DesktopBackend::simulated},
      {"no display here nor there", "HOME=/home/u\n", {{"caja", 1000, "HOME=/home/u\n"}},
       nullptr, DesktopBackend::simulated},
      {"Wayland session with Xwayland", "DISPLAY=:0\nWAYLAND_DISPLAY=wayland-0\n",
       {{"nemo-desktop", 1000, "DISPLAY=:0\nWAYLAND_DISPLAY=wayland-0\n"}}, nullptr,
       DesktopBackend::nemo},
      {"another Wayland compositor", "DISPLAY=:0\nWAYLAND_DISPLAY=wayland-0\n",
       {{"nemo-desktop", 1000, "DISPLAY=:0\nWAYLAND_DISPLAY=wayland-1\n"}}, nullptr,
       DesktopBackend::simulated},
      {"caja here, nemo in another session", kHere,
       {{"nemo-desktop", 1000, "DISPLAY=:1\n"}, {"caja", 1000, kHere}}, "X-Cinnamon",
       DesktopBackend::caja},
      {"nemo here, Plasma's shell in another session", kHere,
       {{"plasmashell", 1000, "DISPLAY=:1\n"}, {"nemo-desktop", 1000, kHere}}, "KDE",
       DesktopBackend::nemo},
  };
  for (const auto& c : cases) {
    // SetUp runs once for the whole test, not for each row, so the tree is emptied here; otherwise
    // the desktops of earlier rows would still be listed.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    for (const auto& fake : c.processes) add(fake);
    std::string ours(c.ours);
    std::replace(ours.begin(), ours.end(), '\n', '\0');
    EXPECT_EQ(chooseBackend(listProcesses(root_), {1000, parseEnviron(ours)}, c.xdg), c.expected)
        << c.what;
  }
}

TEST_F(SessionChoiceTest, DesktopOfAnotherSessionIsNeitherRunningNorAskedToQuit) {
  add({"caja", 1000, "DISPLAY=:1\nXDG_SESSION_ID=7\n"});
  std::string ours(kHere);
  std::replace(ours.begin(), ours.end(), '\n', '\0');
  // A quit command that cannot run: asking the desktop to quit would throw.
  DesktopProcess desktop({"caja", {"/nonexistent/caja", "--quit"}, {"/nonexistent/caja"}},
                         {1000, parseEnviron(ours)}, root_, std::chrono::milliseconds(0));
  EXPECT_FALSE(desktop.isRunning());
  // With no desktop of this session there is nothing to stop, so the quit command is not tried and
  // its absent program does not show.
  EXPECT_NO_THROW(desktop.stop());

  // The same object now sees the new process, so the tree is read again on later calls. This time
  // the quit command is tried, and its failure arrives as FinderDesktopError.
  add({"caja", 1000, kHere});
  EXPECT_TRUE(desktop.isRunning());
  EXPECT_THROW(desktop.stop(), FinderDesktopError);
}

TEST(ScriptOfTest, TheFirstArgumentAfterTheProgramThatIsNoOption) {
  using namespace std::string_literals;
  struct Case {
    std::string arguments;
    std::string script;
  };
  // Options before the script are passed over: /usr/bin/gjs, -m, /usr/share/y.js gives the last,
  // even without a closing NUL. An empty argument is passed over too, so gjs, nothing, z.js gives
  // z.js. With options only, or no arguments, the result is empty.
  const Case cases[] = {
      {"gjs\0/usr/share/x/ding.js\0-E\0-P\0/usr/share/x\0"s, "/usr/share/x/ding.js"},
      {"/usr/bin/gjs\0-m\0/usr/share/y.js"s, "/usr/share/y.js"},
      {"gjs\0--debugger\0"s, ""},
      {"gjs"s, ""},
      {""s, ""},
      {"gjs\0\0z.js"s, "z.js"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scriptOf(c.arguments), c.script) << c.script;
  }
}

TEST_F(SessionChoiceTest, GnomesDesktopIsTheExtensionsGjsProgram) {
  const std::string program =
      "/usr/share/gnome-shell/extensions/ding@rastersoft.com/ding.js";
  // Adds a gjs process, then writes its command line into the directory that add() just made,
  // hence next_ - 1. The process name is the same for both scripts of this test; the script path
  // in cmdline is what tells them apart.
  const auto gjs = [&](const std::string& script) {
    add({"gjs", 1000, kHere});
    std::ofstream(root_ / std::to_string(next_ - 1) / "cmdline", std::ios::binary)
        << std::string("gjs\0", 4) << script << std::string("\0-E", 3);
  };
  std::string ours(kHere);
  std::replace(ours.begin(), ours.end(), '\n', '\0');
  const DesktopSession here{1000, parseEnviron(ours)};

  // Another program run by gjs in this session must not count as the desktop, even when the
  // variable says GNOME.
  gjs("/usr/share/gnome-shell/org.gnome.Shell.Notifications");
  EXPECT_EQ(chooseBackend(listProcesses(root_), here, "GNOME"), DesktopBackend::simulated);
  gjs(program);
  const std::vector<ProcessEntry> processes = listProcesses(root_);
  EXPECT_EQ(chooseBackend(processes, here, "ubuntu:GNOME"), DesktopBackend::gnome);
  EXPECT_EQ(chooseBackend(processes, here, nullptr), DesktopBackend::gnome);
  EXPECT_EQ(chooseBackend(processes, {1001, here.identity}, "GNOME"), DesktopBackend::simulated);

  // Beside another desktop of this session, the session's name decides, else the other one.
  add({"nemo-desktop", 1000, kHere});
  const std::vector<ProcessEntry> both = listProcesses(root_);
  EXPECT_EQ(chooseBackend(both, here, "ubuntu:GNOME"), DesktopBackend::gnome);
  EXPECT_EQ(chooseBackend(both, here, "X-Cinnamon"), DesktopBackend::nemo);
  // With the variable unset, Nemo ranks before GNOME.
  EXPECT_EQ(chooseBackend(both, here, nullptr), DesktopBackend::nemo);
}

TEST(BackendChoiceTest, NamesRoundTrip) {
  // The backends are listed by hand; one added to the enum is tested only once it is added here.
  for (auto backend : {DesktopBackend::simulated, DesktopBackend::nemo, DesktopBackend::caja,
                       DesktopBackend::gnome, DesktopBackend::plasma, DesktopBackend::lxde,
                       DesktopBackend::xfce, DesktopBackend::lxqt}) {
    EXPECT_EQ(backendNamed(backendName(backend)), backend);
  }
  EXPECT_FALSE(backendNamed("Nemo"));
  EXPECT_FALSE(backendNamed(""));
}

TEST(BackendChoiceTest, SimulatedSurfaceComesFromTheCallersFactory) {
  bool called = false;
  // The factory gives null, and null comes back: the caller's result is handed on as it is.
  auto surface = makeSurface(DesktopBackend::simulated, {}, [&] {
    called = true;
    return std::unique_ptr<DesktopSurface>();
  });
  EXPECT_TRUE(called);
  EXPECT_EQ(surface, nullptr);
}

}  // namespace
}  // namespace tessary::host
