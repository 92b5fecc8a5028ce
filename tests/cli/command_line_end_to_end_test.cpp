// The program `tessary` run as a person or a script runs it: each test starts the real binary
// (fork + exec) in a temporary home with its own XDG folders, runtime folder and session bus
// (a dbus-daemon listening at $XDG_RUNTIME_DIR/bus, where the session's would be), on the
// simulated desktop, and checks exit statuses, messages, the desktop's positions (through
// `show --json`) and the files written. Processes that must end are waited for with generous
// deadlines; nothing here measures time.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/date_added_record.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs the built programs as child processes in a throwaway home and checks what they print, how
// they exit and what they leave on disk. The fixture makes the home and its bus; start() puts
// together the environment and hands it to a Child, whose output goes to files that wait() reads
// back into a Result. State passes from one command to the next through the home's files or
// through a running instance, so the order of commands within a test matters. Whatever happens in
// another process's own time is polled for with waitUntil, up to this deadline.
constexpr auto kDeadline = 180s;  // for anything to happen, on a loaded machine under ASan

// A file that cannot be opened reads as empty text, so a caller that must tell missing from empty
// has to check for that itself.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Asks every 50 ms until the condition holds. The condition is called many times, so it must bear
// being repeated; several callers start a whole process in it. The steady clock keeps a change of
// the system time from shortening or stretching the wait.
bool waitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  // One last look, for a condition that came true during the final sleep.
  return condition();
}

// An exit status lies between 0 and 255, so -1 cannot be mistaken for one.
struct Result {
  int status = -1;  // the exit status; -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// One started `tessary`, its output going to files in the home's folder.
class Child {
 public:
  // Everything that allocates is done before the fork: the two pointer arrays, the copies of the
  // strings they point into, and the open files. The child then has nothing left to do but change
  // folder, move descriptors and exec.
  Child(const fs::path& program, const std::vector<std::string>& arguments,
        const std::vector<std::string>& environment, const fs::path& workingFolder,
        const fs::path& outputBase)
      : out_(outputBase.string() + ".out"), err_(outputBase.string() + ".err") {
    std::vector<std::string> words = {program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so words must not grow or change from here on.
    // The same holds for variables and envp below.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    // The close-on-exec flag is not copied by dup2, so the program gets descriptors 0 to 2 and
    // none of these three. Truncating lets a second child use the same output base without the
    // first one's text showing in its result.
    const int outFd = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errFd = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // A child that cannot enter the working folder exits with 126, and one that cannot start the
    // program with 127. It must leave through _exit in both cases, or a second copy of the test
    // process would run on from here.
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and exec.
      if (::chdir(workingFolder.c_str()) != 0) ::_exit(126);
      ::dup2(nullFd, STDIN_FILENO);
      ::dup2(outFd, STDOUT_FILENO);
      ::dup2(errFd, STDERR_FILENO);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(outFd);
    ::close(errFd);
    ::close(nullFd);
  }
  // Ends a child that a test left running, for example after a failed assertion. The two flags
  // keep it from signalling a process already reaped, whose id the system may have given to
  // another one since.
  ~Child() {
    if (pid_ > 0 && !waited_ && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // To be called before the child is reaped by exited() or wait(), since the process id means
  // nothing certain afterwards.
  void signal(int number) { ::kill(pid_, number); }

  // Whether the process has ended (it is reaped then; wait() gives its result).
  bool exited() {
    if (waited_ || ended_) return true;
    // With WNOHANG this gives 0 while the child runs and its id once it has ended. A process can
    // be reaped a single time, so the status is kept in status_ for a later wait().
    const pid_t done = ::waitpid(pid_, &status_, WNOHANG);
    ended_ = done == pid_;
    return ended_;
  }

  // Waits for the end; the result's status stays -1 when the process did not end in time
  // (it is killed then) or ended by a signal.
  Result wait() {
    // For one call per child: it does the reaping itself and keeps the status in the result alone.
    Result result;
    // Starts from what exited() stored, which is the real status when that call has already reaped
    // the child.
    int status = status_;
    // When exited() has reaped the child, the poll is skipped: waitpid would then fail each time
    // and the wait would last to the deadline.
    const bool ended = ended_ || waitUntil([&] {
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      return done == pid_;
    });
    // The second waitpid blocks, which is fine after SIGKILL, and leaves no zombie behind.
    if (!ended) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    waited_ = true;
    // After a signal WIFEXITED is false and the status stays -1, so a crash fails a test that
    // expects 0, 1 or 2.
    if (ended && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    // The files are read after the child has ended, so its output is complete by now.
    result.out = output();
    result.err = errors();
    return result;
  }

  std::string output() const { return readFile(out_); }
  std::string errors() const { return readFile(err_); }

 private:
  fs::path out_;
  fs::path err_;
  pid_t pid_ = -1;
  bool waited_ = false;
  bool ended_ = false;  // reaped by exited()
  int status_ = 0;
};

// A temporary home with its Desktop folder, XDG folders and a private runtime folder.
// The value of the line "name: value" of a status or settings listing (the values aligned
// after the colon); "(none)" when no line has that name.
std::string field(const std::string& listing, const std::string& name) {
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    // The colon belongs to the match: "status" by itself does not find the line "status time:
    // ...".
    if (!line.starts_with(name + ":")) continue;
    // Skips the spaces that align the values, so "gridSpacing:           112" gives "112". A line
    // with nothing after its colon gives an empty string, which differs from the "(none)" of a
    // missing line.
    const std::size_t value = line.find_first_not_of(' ', name.size() + 1);
    return value == std::string::npos ? std::string() : line.substr(value);
  }
  return "(none)";
}

// Gives each test its own home and its own session bus, so that no settings, positions or running
// instance carry over from one test to another or from the account that runs them.
class CommandLineTest : public ::testing::Test {
 protected:
  CommandLineTest() {
    // mkdtemp writes the chosen name over the X's in place, so it needs a string of its own to
    // change, and home is set from that string afterwards.
    std::string pattern = (fs::temp_directory_path() / "tessary-cli-test.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    home = pattern;
    desktop = home / "Desktop";
    fs::create_directories(desktop);
    fs::create_directories(home / ".config");
    fs::create_directories(home / ".local/state");
    fs::create_directory(home / "run");
    // The runtime folder is for its owner alone, as a real session's is; the mode is replaced, so
    // the umask plays no part.
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    // Comes last: the daemon is started in the home and makes its socket in the run folder, so
    // both must exist.
    startBus();
  }
  ~CommandLineTest() override {
    // The daemon goes before the folder it works in. The error code form of remove_all keeps a
    // failed removal from throwing out of the destructor.
    stopBus();
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }

  std::vector<std::string> environment() const {
    // Built from nothing rather than copied from the test's own environment, so the display,
    // language and folders of whoever runs the tests do not reach the programs.
    std::vector<std::string> variables = {
        "HOME=" + home.string(),
        "XDG_CONFIG_HOME=" + (home / ".config").string(),
        "XDG_STATE_HOME=" + (home / ".local/state").string(),
        "XDG_DATA_HOME=" + (home / ".local/share").string(),
        "XDG_CACHE_HOME=" + (home / ".cache").string(),
        "XDG_RUNTIME_DIR=" + (home / "run").string(),
        "QT_QPA_PLATFORM=offscreen",
        // The texts as written; other languages are asked for by the tests that show them.
        "LANG=zh_CN.UTF-8",
        "PATH=/usr/bin:/bin",
    };
    // The exception: sanitizer options given to the test also apply to the programs it starts.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) variables.push_back(std::string(name) + "=" + value);
    }
    return variables;
  }

  // Starts `tessary --backend simulated ARGUMENTS...` in the home, with the environment and
  // these variables (each in place of the environment's of the same name).
  std::unique_ptr<Child> start(std::vector<std::string> arguments, bool simulated = true,
                               const fs::path& program = TESSARY_BINARY,
                               const std::vector<std::string>& variables = {}) {
    // Passed as false for dbus-daemon and busctl, which are started through this function too and
    // do not know the option.
    if (simulated) arguments.insert(arguments.begin(), {"--backend", "simulated"});
    std::vector<std::string> all = environment();
    for (const std::string& variable : variables) {
      // The name is kept with its '=', so replacing "LANG=" leaves "LANGUAGE=" alone. Each
      // variable must therefore have the form NAME=value; without a '=' the name would be empty
      // and match the whole environment.
      const std::string name = variable.substr(0, variable.find('=') + 1);
      std::erase_if(all, [&](const std::string& v) { return v.starts_with(name); });
      all.push_back(variable);
    }
    // The counter gives each child its own pair of output files, run-1.out and run-1.err for the
    // first, so children running side by side do not write over one another.
    return std::make_unique<Child>(program, arguments, all, home,
                                   home / ("run-" + std::to_string(++runs_)));
  }

  Result run(std::vector<std::string> arguments) { return start(std::move(arguments))->wait(); }

  // The session bus of the home, found by `tessary` as a session's: $XDG_RUNTIME_DIR/bus.
  void startBus() {
    const fs::path socket = home / "run/bus";
    // With --nofork the daemon stays the very process that Child started, so dropping bus_ ends
    // it. It gets the home's environment, and so looks for service files under the home's
    // XDG_DATA_HOME.
    bus_ = start({"--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket.string()},
                 false, "/usr/bin/dbus-daemon");
    // A command started before the socket is there would find no session bus and run by itself, so
    // no test may go on earlier.
    if (!waitUntil([&] { return fs::exists(socket); })) std::abort();
  }
  void stopBus() {
    // Dropping the Child kills the daemon with SIGKILL, which leaves it no chance to remove its
    // socket. The file is removed below; otherwise the next startBus() would see the old one and
    // return before the new daemon listens.
    bus_.reset();
    std::error_code ignored;
    fs::remove(home / "run/bus", ignored);
  }

  // Whether a running instance owns the name: the command line then says it carried out a
  // command there.
  bool instanceRuns() {
    // Runs a complete status command and looks for the sentence that --verbose adds on stderr. It
    // is therefore an outside view, through the bus, and says no when there is no bus even if a
    // watcher is running.
    return run({"--verbose", "status"}).err.find("carried out by the running instance") !=
           std::string::npos;
  }
  Result runProgram(const fs::path& program, std::vector<std::string> arguments,
                    const std::vector<std::string>& variables = {}) {
    return start(std::move(arguments), true, program, variables)->wait();
  }

  // Entries that join the folder in this order, a minute apart in March 2024, as the
  // Desktop monitor records arrivals (file times are too coarse to order quick creations).
  void makeEntries(const std::vector<std::string>& names) {
    // Writes the arrival dates straight into the database that the program reads, so the order of
    // the queue does not hang on how fast the files were made.
    tessary::DateAddedRecord record(home / ".local/state/tessary/date-added.db");
    for (const std::string& name : names) {
      // A name that ends in a slash asks for a folder. The slash is cut off for the path, so
      // "Alpha/" is recorded as Desktop/Alpha.
      const fs::path path = desktop / (name.ends_with('/') ? name.substr(0, name.size() - 1) : name);
      if (name.ends_with('/')) {
        fs::create_directory(path);
      } else {
        std::ofstream(path) << name;
      }
      // The counter belongs to the fixture, so a later call goes on where the last one stopped:
      // entries added in a second call always come after those of the first.
      record.entryArrived(path.string(), tessary::Date{arrivals_ += 60});
    }
  }

  void grantAndConfirm() {
    // arrange refuses until both steps are done, and it asks for the grant first, then for the
    // confirmation.
    ASSERT_EQ(run({"grant", desktop.string()}).status, 0);
    ASSERT_EQ(run({"settings", "finderLayoutConfirmed", "on"}).status, 0);
  }

  // The positions `show --json` reports, by path.
  std::map<std::string, std::pair<double, double>> positions() {
    const Result shown = run({"show", "--json"});
    // An EXPECT, since the ASSERT macros return without a value and cannot stand in a function
    // that has a result.
    EXPECT_EQ(shown.status, 0) << shown.err;
    std::map<std::string, std::pair<double, double>> out;
    // Parsing without exceptions turns broken output into a value that is not an object, and the
    // map comes back empty. Callers look paths up with [], so a missing icon reads as (0, 0),
    // which is neither a slot nor the (-1, -1) of an icon never placed.
    const nlohmann::json document = nlohmann::json::parse(shown.out, nullptr, false);
    if (!document.is_object() || !document.contains("items")) return out;
    for (const auto& item : document["items"]) {
      out[item["path"].get<std::string>()] = {item["x"].get<double>(), item["y"].get<double>()};
    }
    return out;
  }

  fs::path preferencesFile() const { return home / ".config/tessary/org.tessary.Tessary.json"; }

  // The simulated desktop's state before its first run: the worked example's display (the
  // menu bar and the Dock taken off), with a second one of 1280 x 1024 right of it, tops level,
  // when asked for, and the points some icons stand at.
  void writeSimulatedDesktop(const std::map<std::string, std::pair<double, double>>& placed,
                             bool secondDisplay = false) {
    const auto rect = [](double x, double y, double w, double h) {
      return nlohmann::json{{"x", x}, {"y", y}, {"width", w}, {"height", h}};
    };
    // The JSON library makes an object of a list whose elements are all pairs starting with a
    // string, and an array of other lists. The inner braces are thus one display's object and the
    // outer ones an array of one display.
    nlohmann::json screens = {
        {{"frame", rect(0, 0, 1440, 900)}, {"visibleFrame", rect(0, 70, 1440, 805)}}};
    if (secondDisplay) {
      // The frames count y upwards: the first display's top is 0 + 900 and this one's is -124 +
      // 1024, also 900. Its left edge, 1440, is where the first one ends. Icon positions count y
      // downwards from that top.
      screens.push_back(
          {{"frame", rect(1440, -124, 1280, 1024)}, {"visibleFrame", rect(1440, -124, 1280, 1024)}});
    }
    // Made as an array from the start, since a default value is null and would be written so when
    // no icon is placed.
    nlohmann::json points = nlohmann::json::array();
    for (const auto& [path, point] : placed) {
      points.push_back({{"path", path}, {"x", point.first}, {"y", point.second}});
    }
    fs::create_directories(home / ".local/state/tessary");
    std::ofstream(home / ".local/state/tessary/simulated-desktop.json")
        << nlohmann::json{{"screens", screens}, {"positions", points}}
               .dump();
  }

  // The worked example's display: slot s at x = 1360 - 130 * (s / 6), y = 105 + 112 * (s % 6).
  static std::pair<double, double> slot(int s) { return {1360.0 - 130 * (s / 6), 105.0 + 112 * (s % 6)}; }

  fs::path home;
  fs::path desktop;

 private:
  int runs_ = 0;
  double arrivals_ = 1'709'251'200;
  std::unique_ptr<Child> bus_;
};

TEST_F(CommandLineTest, EveryControllerCommandSaysWhatHappenedInItsExitStatus) {
  // The cases below run in one home, in this order, and build on one another: arrange is refused
  // twice for different reasons before it succeeds, and restore needs the layout which that
  // arrangement saved.
  makeEntries({"zeta.txt", "Alpha/", "report 2.pdf"});
  // The folder exists, so its refusal is due to its being the wrong folder and not to its being
  // missing.
  fs::create_directory(home / "elsewhere");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;  // on stdout for status 0, on stderr otherwise
  };
  const std::vector<Case> cases = {
      {{"arrange"}, 1, "请先在设置中授权访问桌面文件夹。"},
      {{"grant", (home / "elsewhere").string()}, 1, "请选择当前用户的 Desktop 文件夹。"},
      {{"grant", "Desktop"}, 0, "已授权访问桌面文件夹"},  // relative to the working folder
      {{"arrange"}, 1, "请先在设置中确认 Finder 桌面未使用自动排序或分组。"},
      {{"settings", "finderLayoutConfirmed", "yes"}, 0, "finderLayoutConfirmed: true"},
      {{"arrange"}, 0, "已按加入日期整理主屏幕桌面"},
      {{"restore"}, 0, "已恢复上一次保存的位置"},
      {{"login", "on"}, 0, "已设置开机自动启动"},
      {{"login", "off"}, 0, "已取消开机自动启动"},
      {{"login", "maybe"}, 2, "login takes on or off"},
      {{"arrange", "now"}, 2, "usage: tessary arrange"},
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
      {{"show", "--colour"}, 2, "unknown option '--colour'"},
      {{"--backend", "finder", "status"}, 2, "unknown backend 'finder'"},
  };
  for (const Case& c : cases) {
    const Result result = run(c.arguments);
    std::string typed;
    // Joins the words again so that a failure names the command it belongs to.
    for (const std::string& word : c.arguments) typed += " " + word;
    EXPECT_EQ(result.status, c.status) << typed << "\n" << result.out << result.err;
    EXPECT_THAT(c.status == 0 ? result.out : result.err, HasSubstr(c.message)) << typed;
  }

  const Result status = run({"status"});
  EXPECT_EQ(status.status, 0);
  EXPECT_EQ(field(status.out, "backend"), "simulated");
  EXPECT_EQ(field(status.out, "desktop folder"), desktop.string());
  EXPECT_EQ(field(status.out, "launch at login"), "off");
  // Any count will do; what matters is that the line holds a number and nothing else.
  EXPECT_THAT(field(status.out, "snapshot positions"), ::testing::MatchesRegex("[0-9]+"));
  EXPECT_EQ(field(status.out, "finderLayoutConfirmed"), "true");
}

TEST_F(CommandLineTest, LaunchAtLoginStartsTheTrayProgram) {
  const Result result = run({"login", "on"});
  ASSERT_EQ(result.status, 0) << result.err;
  std::ifstream entry(home / ".config/autostart/org.tessary.Tessary.desktop");
  const std::string text{std::istreambuf_iterator<char>(entry), std::istreambuf_iterator<char>()};
  // The command was given to the command-line program, but the entry must start the tray program
  // that lies beside it.
  const fs::path tray = fs::path(TESSARY_BINARY).parent_path() / "tessary-tray";
  // The line breaks on both sides make this match the whole line, so extra arguments after the
  // path would fail.
  EXPECT_THAT(text, HasSubstr("\nExec=" + tray.string() + "\n"));
}

TEST_F(CommandLineTest, LaunchAtLoginThatCannotBeRegisteredFails) {
  // A file where the autostart folder should be: the entry cannot be written.
  std::ofstream(home / ".config/autostart") << "not a folder";
  const Result result = run({"login", "on"});
  EXPECT_EQ(result.status, 1);
  // Stops at the colon, after which the system's own reason follows.
  EXPECT_THAT(result.err, HasSubstr("无法修改开机启动设置："));
  // The status must agree with the failure: a registration that was not written does not count as
  // on.
  EXPECT_EQ(field(run({"status"}).out, "launch at login"), "off");
}

TEST_F(CommandLineTest, ShowReportsTheQueueAfterArrangeAndTheOldPlacesAfterRestore) {
  makeEntries({"zeta.txt", "Alpha/", "report 2.pdf", "report 10.pdf", "say \"hi\".txt"});
  // An icon the person had put somewhere before.
  const std::string placed = (desktop / "report 10.pdf").string();
  // Written before the first command, so that the simulated desktop starts out with this icon in
  // place.
  writeSimulatedDesktop({{placed, {300, 400}}});
  grantAndConfirm();

  auto before = positions();
  EXPECT_EQ(before[placed], std::make_pair(300.0, 400.0));
  // An icon that nobody has placed yet is reported at (-1, -1).
  EXPECT_EQ(before[(desktop / "zeta.txt").string()], std::make_pair(-1.0, -1.0));

  ASSERT_EQ(run({"arrange"}).status, 0);
  auto arranged = positions();
  EXPECT_EQ(arranged[(desktop / "zeta.txt").string()], slot(0));
  // The key ends in a slash, as the report writes the paths of folders.
  EXPECT_EQ(arranged[(desktop / "Alpha/").string()], slot(1));
  EXPECT_EQ(arranged[(desktop / "report 2.pdf").string()], slot(2));
  // Fourth to arrive, so fourth in the queue; where it stood before does not count.
  EXPECT_EQ(arranged[placed], slot(3));
  EXPECT_EQ(arranged[(desktop / "say \"hi\".txt").string()], slot(4));

  ASSERT_EQ(run({"restore"}).status, 0);
  auto restored = positions();
  EXPECT_EQ(restored[placed], std::make_pair(300.0, 400.0));
  // Restoring moves back the icon that had a place. This one had none to return to, so it keeps
  // the slot it was given.
  EXPECT_EQ(restored[(desktop / "zeta.txt").string()], slot(0));

  const Result json = run({"show", "--json"});
  const nlohmann::json document = nlohmann::json::parse(json.out);
  EXPECT_EQ(document["display"]["frame"], nlohmann::json::array({0, 0, 1440, 900}));
  EXPECT_EQ(document["display"]["visibleFrame"], nlohmann::json::array({0, 70, 1440, 805}));
}

// Two displays, each with its own queue: the icons that stand on the second one are arranged
// there, from its own top right, and the pictures show both displays.
TEST_F(CommandLineTest, WithAQueueOnEachDisplayEachArrangesTheIconsOnIt) {
  // The arrivals of the two displays are mixed on purpose. third.txt is the fourth to arrive but
  // the third on its display, and must get slot 2, so ranks are counted per display.
  makeEntries({"first.txt", "second.txt", "right first.txt", "third.txt", "right second.txt"});
  const auto at = [&](const char* name) { return (desktop / name).string(); };
  // The two icons left out have no position yet; they are expected in the primary display's queue.
  writeSimulatedDesktop({{at("right first.txt"), {2000, 500}},
                         {at("right second.txt"), {1500, 900}},
                         {at("third.txt"), {300, 400}}},
                        true);
  grantAndConfirm();
  ASSERT_EQ(run({"settings", "displays", "each"}).out, "displays: each\n");
  ASSERT_EQ(run({"arrange"}).status, 0);

  auto arranged = positions();
  EXPECT_EQ(arranged[at("first.txt")], slot(0));
  EXPECT_EQ(arranged[at("second.txt")], slot(1));
  EXPECT_EQ(arranged[at("third.txt")], slot(2));
  // The second display's queue: its top right slot is 80 points in from its corner.
  EXPECT_EQ(arranged[at("right first.txt")], std::make_pair(2640.0, 80.0));
  // One grid step below the first: 80 + 112 = 192. The primary display's queue begins at 105
  // instead, because its visible area starts 25 points lower (25 + 80).
  EXPECT_EQ(arranged[at("right second.txt")], std::make_pair(2640.0, 192.0));

  const nlohmann::json document = nlohmann::json::parse(run({"show", "--json"}).out);
  EXPECT_EQ(document["otherDisplays"],
            nlohmann::json::parse(R"([{"frame": [1440, -124, 1280, 1024],
                                       "visibleFrame": [1440, -124, 1280, 1024]}])"));
  ASSERT_EQ(run({"show", "--svg", (home / "two.svg").string()}).status, 0);
  const std::string svg = readFile(home / "two.svg");
  // Both displays side by side with a margin of 20 around them: 20 + 1440 + 1280 + 20 = 2760. The
  // second one then starts at 20 + 1440 = 1460.
  EXPECT_THAT(svg, HasSubstr("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2760\""));
  EXPECT_THAT(svg, HasSubstr("<rect x=\"1460\" y=\"20\" width=\"1280\" height=\"1024\""));

  // Back to the primary display alone: the second display's icons stay where they are.
  ASSERT_EQ(run({"settings", "displays", "primary"}).status, 0);
  ASSERT_EQ(run({"arrange"}).status, 0);
  // Compares the whole map: the primary display's icons are in order already and do not move
  // either.
  EXPECT_EQ(positions(), arranged);
}

// Every file under the folder with its bytes, by path.
std::map<std::string, std::string> filesUnder(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Empty folders leave no trace in the result, so a folder that was merely created does not
    // show as a change.
    if (entry.is_regular_file()) files[entry.path().string()] = readFile(entry.path());
  }
  return files;
}

TEST_F(CommandLineTest, ADryRunPrintsTheMovesOfTheArrangementAndChangesNoByte) {
  makeEntries({"first.txt", "second.txt"});
  const std::string placed = (desktop / "placed.txt").string();
  // placed.txt arrives third and belongs in slot 2. The name with a tab is one the arrangement
  // leaves alone, so it must not turn up in a plan either.
  makeEntries({"placed.txt", "tab\there.txt"});
  writeSimulatedDesktop({{placed, {300, 400}}});
  grantAndConfirm();
  ASSERT_EQ(run({"arrange"}).status, 0);
  ASSERT_EQ(run({"restore"}).status, 0);  // the queue's first two stay; placed.txt goes back

  // The three folders do not overlap, so merge drops nothing. The home itself is left out because
  // the output files of the commands land there and change with each run.
  const auto state = [&] {
    auto files = filesUnder(home / ".config");
    files.merge(filesUnder(home / ".local"));
    files.merge(filesUnder(desktop));
    return files;
  };
  const auto before = state();
  // Two empty maps would compare equal and prove nothing.
  ASSERT_FALSE(before.empty());
  const Result dry = run({"arrange", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  // Slot 2 lies at y = 105 + 2 * 112 = 329. The two icons that are in their slots already are not
  // mentioned.
  EXPECT_EQ(dry.out, "placed.txt: (300, 400) -> (1360, 329)\n1 icon would move; nothing was moved\n");
  EXPECT_EQ(state(), before);
  EXPECT_EQ(positions()[placed], std::make_pair(300.0, 400.0));

  // The arrangement then makes exactly that move, and afterwards nothing is left to plan.
  ASSERT_EQ(run({"arrange"}).status, 0);
  EXPECT_EQ(positions()[placed], slot(2));
  EXPECT_EQ(run({"arrange", "--dry-run"}).out, "nothing would move\n");

  // show --plan: the map, then the plan; with pictures, arrows in them.
  ASSERT_EQ(run({"settings", "flow", "leftTopDownThenRight"}).status, 0);
  const Result shown = run({"show", "--plan"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_THAT(shown.out, HasSubstr("first.txt: (1360, 105) -> (190, 105)\n"));
  // Three of the four entries; the one with the tab in its name is not counted.
  EXPECT_THAT(shown.out, HasSubstr("3 icons would move; nothing was moved\n"));
  ASSERT_EQ(run({"show", "--plan", "--svg", "plan.svg"}).status, 0);
  EXPECT_THAT(readFile(home / "plan.svg"), HasSubstr("<line "));
  EXPECT_THAT(readFile(home / "plan.svg"), HasSubstr("<title>first.txt</title></line>"));
  ASSERT_EQ(run({"show", "--svg", "no-plan.svg"}).status, 0);
  // The counterpart to the check above: without --plan the picture has no arrows, so the lines
  // found there do come from the plan.
  EXPECT_THAT(readFile(home / "no-plan.svg"), Not(HasSubstr("<line ")));
}

TEST_F(CommandLineTest, RestoreListsTheSavedLayoutsAndPutsBackAnyOfThem) {
  makeEntries({"one.txt", "two.txt"});
  grantAndConfirm();
  EXPECT_EQ(run({"restore", "--list"}).out, "no saved layouts\n");
  // Three arrangements that move something: each saves the layout before it.
  ASSERT_EQ(run({"arrange"}).status, 0);  // from never placed: nothing on the display to keep
  // The flow changes between the arrangements, so that the next one has icons to move and a layout
  // to save.
  ASSERT_EQ(run({"settings", "flow", "leftTopDownThenRight"}).status, 0);
  ASSERT_EQ(run({"arrange"}).status, 0);  // saves the queue at the top right
  ASSERT_EQ(run({"settings", "flow", "rightBottomUpThenLeft"}).status, 0);
  ASSERT_EQ(run({"arrange"}).status, 0);  // saves the queue at the top left

  const Result listed = run({"restore", "--list"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  // The newest comes first: 1 is the queue at the top left, 2 the queue at the top right, and 3
  // the state before the first arrangement, when no icon had a place.
  EXPECT_THAT(listed.out, ::testing::MatchesRegex(
                              "1  [0-9-]+ [0-9:]+ UTC  2 icons\n"
                              "2  [0-9-]+ [0-9:]+ UTC  2 icons\n"
                              "3  [0-9-]+ [0-9:]+ UTC  0 icons\n"));
  EXPECT_EQ(run({"restore", "2"}).out, "已恢复上一次保存的位置\n");
  EXPECT_EQ(positions()[(desktop / "one.txt").string()], slot(0));
  EXPECT_EQ(run({"restore"}).status, 0);
  // Without a number, restore takes entry 1, the queue at the top left. That this is still entry 1
  // shows that restoring entry 2 added nothing to the history.
  EXPECT_EQ(positions()[(desktop / "one.txt").string()], std::make_pair(190.0, 105.0));

  // A number the history does not hold, in the reader's language; nothing moves.
  const Result missing = run({"restore", "4"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "恢复失败：没有第 4 个布局；历史记录共有 3 个\n");
  const Result english = runProgram(TESSARY_BINARY, {"restore", "4"}, {"LANG=en_US.UTF-8"});
  EXPECT_EQ(english.status, 1);
  EXPECT_EQ(english.err, "Restore failed: no layout 4; the history holds 3\n");
  EXPECT_EQ(positions()[(desktop / "one.txt").string()], std::make_pair(190.0, 105.0));
  // These are wrong command lines and end with 2, while a proper number that the history does not
  // hold ends with 1, as above.
  for (const std::vector<std::string>& refused : std::vector<std::vector<std::string>>{
           {"restore", "0"}, {"restore", "x"}, {"restore", "-1"}, {"restore", "+1"},
           {"restore", "--list", "1"}, {"restore", "1", "2"}}) {
    EXPECT_EQ(run(refused).status, 2) << refused.back();
  }
}

TEST_F(CommandLineTest, PinUnpinAndExcludeChangeTheListsTheArrangementHolds) {
  makeEntries({"a.txt", "keep.txt", "b.tmp", "c.txt"});
  grantAndConfirm();
  const Result pinned = run({"pin", "Desktop/keep.txt"});  // relative to the current folder
  EXPECT_EQ(pinned.status, 0) << pinned.err;
  EXPECT_EQ(pinned.out, "pinnedItems: [\"keep.txt\"]\n");
  EXPECT_EQ(run({"exclude", "*.tmp"}).out, "excludedPatterns: [\"*.tmp\"]\n");
  ASSERT_EQ(run({"arrange"}).status, 0);
  auto arranged = positions();
  EXPECT_EQ(arranged[(desktop / "a.txt").string()], slot(0));
  // keep.txt and b.tmp arrived before c.txt, yet c.txt gets slot 1: pinned and excluded entries
  // take up no place in the queue.
  EXPECT_EQ(arranged[(desktop / "c.txt").string()], slot(1));
  EXPECT_EQ(arranged[(desktop / "keep.txt").string()], std::make_pair(-1.0, -1.0));
  EXPECT_EQ(arranged[(desktop / "b.tmp").string()], std::make_pair(-1.0, -1.0));

  const Result outside = run({"pin", "a.txt"});
  EXPECT_EQ(outside.status, 1);
  EXPECT_EQ(outside.err, (home / "a.txt").string() + " is not an entry of the Desktop folder " +
                             desktop.string() + " (only the folder's own entries stand on the desktop)\n");
  EXPECT_EQ(run({"unpin", (desktop / "keep.txt").string()}).out, "pinnedItems: []\n");
  // Taking out what is no longer listed fails with 1, and so does removing the pattern twice
  // below.
  EXPECT_EQ(run({"unpin", (desktop / "keep.txt").string()}).status, 1);
  EXPECT_EQ(run({"exclude", "--remove", "*.tmp"}).out, "excludedPatterns: []\n");
  EXPECT_EQ(run({"exclude", "--remove", "*.tmp"}).status, 1);
  EXPECT_EQ(run({"exclude"}).status, 2);
  EXPECT_EQ(run({"exclude", "*/x"}).status, 2);
  // The byte 0xff is never valid in UTF-8, and the lists are kept as JSON, which cannot hold such
  // a name.
  EXPECT_EQ(run({"pin", "Desktop/\xff"}).status, 2);
}

TEST_F(CommandLineTest, ArrangeSaysOnStderrWhichEntriesItLeftWhereTheyStand) {
  makeEntries({"first.txt", "tab\there.txt", "second.txt"});
  grantAndConfirm();
  const Result result = run({"arrange"});
  // An entry left alone is no failure: the message goes to stderr and the status stays 0.
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "已按加入日期整理主屏幕桌面\n");
  // The tab is written as a backslash and a t, so the message stays on one line and can be read.
  EXPECT_EQ(result.err, "tessary: left where it stands (a control character in its name): " +
                            (desktop / "tab").string() + "\\there.txt\n");
  auto arranged = positions();
  EXPECT_EQ(arranged[(desktop / "first.txt").string()], slot(0));
  // The entry with the tab arrived between the other two but takes no slot, so second.txt follows
  // right after first.txt.
  EXPECT_EQ(arranged[(desktop / "second.txt").string()], slot(1));
  EXPECT_EQ(arranged[(desktop / "tab\there.txt").string()], std::make_pair(-1.0, -1.0));
}

TEST_F(CommandLineTest, ShowDrawsTheDesktopWithEscapedNames) {
  makeEntries({"a<b>&c.txt", "plain.txt"});
  grantAndConfirm();
  ASSERT_EQ(run({"arrange"}).status, 0);
  const Result shown = run({"show", "--svg", "desk.svg", "--png", "desk.png"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, "desk.svg\ndesk.png\n");
  const std::string svg = readFile(home / "desk.svg");
  EXPECT_THAT(svg, HasSubstr("a&lt;b&gt;&amp;c.txt"));
  EXPECT_THAT(svg, ::testing::Not(HasSubstr("a<b>")));
  const std::string png = readFile(home / "desk.png");
  ASSERT_GT(png.size(), 8u);
  // A PNG file starts with a byte that is no letter, followed by these three; the whole signature
  // is 8 bytes long.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // Without options: the queue map, rank 1 in the rightmost column's first row.
  const Result map = run({"show"});
  EXPECT_EQ(map.status, 0);
  EXPECT_THAT(map.out.substr(0, map.out.find('\n')), ::testing::EndsWith(" 1"));
}

TEST_F(CommandLineTest, APictureThatCannotBeWrittenSaysWhy) {
  fs::create_directory(home / "locked");
  fs::permissions(home / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  // For root the folder's missing write permission is no obstacle, so that case has no error to
  // expect; an empty reason marks it to be skipped.
  const bool privileged = ::geteuid() == 0;  // root writes into the folder all the same
  struct Case {
    std::string option;
    std::string file;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"--svg", "missing/desk.svg", "No such file or directory"},
      {"--png", "missing/desk.png", "No such file or directory"},
      {"--svg", "Desktop", "Is a directory"},
      {"--png", "Desktop", "Is a directory"},
      {"--png", "locked/desk.png", privileged ? "" : "Permission denied"},
  };
  for (const Case& c : cases) {
    if (c.reason.empty()) continue;
    const Result shown = run({"show", c.option, c.file});
    EXPECT_EQ(shown.status, 1) << c.file;
    // The name of a picture is printed once it is written, so a failure leaves stdout empty.
    EXPECT_EQ(shown.out, "");
    EXPECT_EQ(shown.err, "tessary: cannot write " + c.file + ": " + c.reason + "\n");
  }
  // Through a link to where it should go, as a shell's redirection writes.
  fs::create_symlink(home / "real.svg", home / "link.svg");
  EXPECT_EQ(run({"show", "--svg", "link.svg"}).status, 0);
  EXPECT_THAT(readFile(home / "real.svg"), HasSubstr("<svg"));
  EXPECT_TRUE(fs::is_symlink(home / "link.svg"));
}

TEST_F(CommandLineTest, SettingsChangeThroughTheClampsAndRefuseWhatCannotBeRead) {
  const Result listed = run({"settings"});
  EXPECT_EQ(listed.status, 0);
  // Nothing has been stored in this home, so these are the defaults, in the order and alignment of
  // the listing.
  EXPECT_EQ(listed.out,
            "sortKey:               dateAdded\n"
            "flow:                  rightTopDownThenLeft\n"
            "displays:              primary\n"
            "fillGaps:              true\n"
            "automaticallyArrange:  false\n"
            "finderLayoutConfirmed: false\n"
            "arrangeMountedVolumes: true\n"
            "gridSpacing:           112\n"
            "columnSpacing:         130\n"
            "pinnedItems:           []\n"
            "excludedPatterns:      []\n");
  // The reply shows what was stored, not what was typed: 50 is raised to the smallest grid
  // spacing, 112, and -3 to the smallest column spacing, 100, while 150.5 is in range and kept.
  // Words for on and off are taken in any case, and a list comes back in compact JSON.
  const std::vector<std::pair<std::vector<std::string>, std::string>> accepted = {
      {{"settings", "gridSpacing", "50"}, "gridSpacing: 112"},
      {{"settings", "gridSpacing", "150.5"}, "gridSpacing: 150.5"},
      {{"settings", "columnSpacing", "-3"}, "columnSpacing: 100"},
      {{"settings", "fillGaps", "OFF"}, "fillGaps: false"},
      {{"settings", "automaticallyArrange", "1"}, "automaticallyArrange: true"},
      {{"settings", "flow", "leftBottomUpThenRight"}, "flow: leftBottomUpThenRight"},
      {{"settings", "sortKey", "size"}, "sortKey: size"},
      {{"settings", "excludedPatterns", R"(["*.tmp", "~$*"])"}, R"(excludedPatterns: ["*.tmp","~$*"])"},
  };
  for (const auto& [arguments, line] : accepted) {
    const Result result = run(arguments);
    EXPECT_EQ(result.status, 0) << arguments[1];
    EXPECT_EQ(result.out, line + "\n");
  }
  const std::string saved = readFile(preferencesFile());
  // A missing file reads as empty too, so without this check the comparison at the end could pass
  // with no file at all.
  ASSERT_FALSE(saved.empty());
  // Names of settings are matched with their exact case, unlike the values for on and off. A
  // number must be plain digits: an exponent, a trailing space, "nan" and "inf" are refused,
  // although common number parsers accept several of these.
  const std::vector<std::vector<std::string>> refused = {
      {"settings", "gridspacing", "150"},   {"settings", "sortKey", "colour"},
      {"settings", "gridSpacing", "abc"},   {"settings", "gridSpacing", "nan"},
      {"settings", "gridSpacing", "inf"},   {"settings", "gridSpacing", "1e3"},
      {"settings", "gridSpacing", ""},      {"settings", "gridSpacing", "12 "},
      {"settings", "fillGaps", "maybe"},    {"settings", "fillGaps", "2"},
      {"settings", "gridspacing"},          {"settings", "gridSpacing", "150", "extra"},
      {"settings", "flow", "up"},           {"settings", "pinnedItems", "notes.txt"},
      {"settings", "excludedPatterns", "[1]"},
  };
  for (const auto& arguments : refused) {
    const Result result = run(arguments);
    // Some of these have no third word, hence the check of the size.
    EXPECT_EQ(result.status, 2) << arguments[1] << " " << (arguments.size() > 2 ? arguments[2] : "");
    EXPECT_FALSE(result.err.empty());
  }
  // Compares the bytes of the file, so a refused value changed nothing, not even the layout of the
  // text.
  EXPECT_EQ(readFile(preferencesFile()), saved);
  EXPECT_EQ(field(run({"status"}).out, "gridSpacing"), "150.5");
  // One key: its value alone, for a script.
  EXPECT_EQ(run({"settings", "gridSpacing"}).out, "150.5\n");
  // Left by the "OFF" above, so the refused "maybe" and "2" did not touch it.
  EXPECT_EQ(run({"settings", "fillGaps"}).out, "false\n");
}

TEST_F(CommandLineTest, AChangeThatCannotBeStoredFailsWithTheSystemsReason) {
  const fs::path folder = preferencesFile().parent_path();
  const fs::path lock = preferencesFile().string() + ".lock";
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string reason;
  };
  // A folder in place of the lock file makes opening it fail, and a file in place of the settings
  // folder makes the path itself fail. Neither depends on permissions, so both cases hold for root
  // as well.
  const std::vector<Case> cases = {
      {"lock path is a folder", [&] { fs::create_directories(lock); },
       lock.string() + ": Is a directory"},
      {"folder is a file", [&] { std::ofstream(folder) << "not a folder"; },
       folder.string() + ": Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the obstacle of the case before, whether it was a file or a folder.
    fs::remove_all(folder);
    c.make();
    const Result changed = run({"settings", "gridSpacing", "150"});
    EXPECT_EQ(changed.status, 1);
    EXPECT_EQ(changed.out, "");
    // The message ends with the value still in force, the default of 112, since the 150 was not
    // stored.
    EXPECT_EQ(changed.err,
              "gridSpacing was not stored (" + c.reason + "); stored: gridSpacing: 112\n");
    const Result granted = run({"grant", desktop.string()});
    EXPECT_EQ(granted.status, 1);
    // The grant's message leaves out the path. Cutting after the first ": " turns "<path>.lock: Is
    // a directory" into "Is a directory".
    EXPECT_EQ(granted.err, "无法保存桌面访问授权：" + c.reason.substr(c.reason.find(": ") + 2) + "\n");
    // A grant that could not be saved must not look as if it held.
    EXPECT_EQ(field(run({"status"}).out, "desktop folder"), "not granted");
  }
  fs::remove_all(folder);
  // With the obstacle gone the same command succeeds, so the failures left nothing behind that
  // blocks it.
  EXPECT_EQ(run({"settings", "gridSpacing", "150"}).out, "gridSpacing: 150\n");
}

TEST_F(CommandLineTest, WatchArrangesAfterAChangeServesOtherCommandsAndEndsOnSigterm) {
  makeEntries({"first.txt", "second.txt"});
  grantAndConfirm();
  ASSERT_EQ(run({"settings", "automaticallyArrange", "on"}).status, 0);
  auto watch = start({"watch"});
  // The next entry must come while the folder is being watched; made earlier, it would be part of
  // the starting state and not a change.
  ASSERT_TRUE(waitUntil([&] { return watch->output().find("watching ") != std::string::npos; }))
      << watch->errors();

  makeEntries({"third.txt"});
  ASSERT_TRUE(waitUntil([&] {
    return watch->output().find("已按加入日期整理主屏幕桌面") != std::string::npos;
  })) << watch->output() << watch->errors();
  // Each message after the local time it came.
  EXPECT_THAT(watch->output(), ::testing::ContainsRegex(
                                   "\n[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                   "已按加入日期整理主屏幕桌面\n"));
  auto arranged = positions();
  EXPECT_EQ(arranged[(desktop / "first.txt").string()], slot(0));
  // Dated a minute after second.txt, since the arrival counter runs on between the calls.
  EXPECT_EQ(arranged[(desktop / "third.txt").string()], slot(2));

  // Another command is carried out by the watching process, which owns the settings.
  const Result status = run({"status"});
  EXPECT_EQ(status.status, 0);
  EXPECT_EQ(field(status.out, "status message"), "已按加入日期整理主屏幕桌面");
  EXPECT_EQ(run({"settings", "gridSpacing", "140"}).out, "gridSpacing: 140\n");

  watch->signal(SIGTERM);
  const Result ended = watch->wait();
  EXPECT_EQ(ended.status, 0) << ended.err;
  // The watcher has ended, so this status comes from a process of its own, which finds the 140 in
  // the settings file.
  EXPECT_EQ(field(run({"status"}).out, "gridSpacing"), "140");
}

TEST_F(CommandLineTest, WatchSaysWhenAutomaticArrangementIsOffAndEndsOnSigint) {
  grantAndConfirm();
  auto watch = start({"watch"});
  // The signal must wait until the program is up. Sent earlier it could end the process by its
  // default action, and the status would be -1 instead of 0.
  ASSERT_TRUE(waitUntil([&] { return watch->output().find("watching ") != std::string::npos; }));
  watch->signal(SIGINT);
  const Result ended = watch->wait();
  EXPECT_EQ(ended.status, 0);
  EXPECT_THAT(ended.err, HasSubstr("automaticallyArrange is off"));
}

TEST_F(CommandLineTest, CommandsAreCarriedOutByTheRunningTrayApplication) {
  makeEntries({"one.txt", "two.txt"});
  auto tray = start({});  // no command: the tray application, on Qt's offscreen platform
  // The tray is ready for commands once it owns its name on the bus; until then a command would
  // run by itself and the checks below would test the wrong process.
  ASSERT_TRUE(waitUntil([&] { return instanceRuns(); })) << tray->errors();

  EXPECT_EQ(run({"grant", desktop.string()}).out, "已授权访问桌面文件夹\n");
  EXPECT_EQ(run({"settings", "finderLayoutConfirmed", "true"}).status, 0);
  const Result arranged = run({"--verbose", "arrange"});
  EXPECT_EQ(arranged.status, 0);
  EXPECT_EQ(arranged.out, "已按加入日期整理主屏幕桌面\n");
  EXPECT_THAT(arranged.err, HasSubstr("carried out by the running instance"));
  // A process of its own would start at "准备就绪": this status is the tray's controller's.
  EXPECT_EQ(field(run({"status"}).out, "status message"), "已按加入日期整理主屏幕桌面");
  const Result refused = run({"login", "sideways"});
  EXPECT_EQ(refused.status, 2);

  tray->signal(SIGTERM);
  // Waits for the end, so that the name on the bus is free before the next command looks for it.
  tray->wait();
  // With the tray gone, the command runs here again, and shows the tray's last outcome.
  const Result status = run({"--verbose", "status"});
  EXPECT_EQ(field(status.out, "status message"), "已按加入日期整理主屏幕桌面");
  EXPECT_THAT(status.err, Not(HasSubstr("carried out by the running instance")));
}

TEST_F(CommandLineTest, StatusAndANewTrayShowTheLastOutcomeOfAnEarlierCommand) {
  const Result fresh = run({"status"});
  EXPECT_EQ(field(fresh.out, "status message"), "准备就绪");
  // With no outcome yet there is no time to tell, and the line is left out rather than shown
  // empty.
  EXPECT_THAT(fresh.out, Not(HasSubstr("status time:")));

  // A refusal is an outcome as well: it is stored like a success and shown by the commands after
  // it.
  EXPECT_EQ(run({"arrange"}).status, 1);
  const Result after = run({"status"});
  EXPECT_EQ(field(after.out, "status message"), "请先在设置中授权访问桌面文件夹。");
  EXPECT_THAT(field(after.out, "status time"), ::testing::MatchesRegex("20[0-9-]+ [0-9:]+ UTC"));

  auto tray = start({});
  ASSERT_TRUE(waitUntil([&] { return instanceRuns(); })) << tray->errors();
  const Result inTray = run({"--verbose", "status"});
  EXPECT_THAT(inTray.err, HasSubstr("carried out by the running instance"));
  // This tray has not done anything itself, so the message can only have come from what the
  // earlier command stored.
  EXPECT_EQ(field(inTray.out, "status message"), "请先在设置中授权访问桌面文件夹。");
  tray->signal(SIGTERM);
  tray->wait();
}

TEST_F(CommandLineTest, StatusMessagesAreInTheLanguageOfWhoeverReadsThem) {
  // Replaces the LANG of the home's environment, which is Chinese, for a single command.
  const auto runIn = [&](const std::string& lang, std::vector<std::string> arguments) {
    return runProgram(TESSARY_BINARY, std::move(arguments), {"LANG=" + lang});
  };
  const Result english = runIn("en_US.UTF-8", {"arrange"});
  EXPECT_EQ(english.status, 1);
  EXPECT_EQ(english.err, "Grant access to the Desktop folder in the settings first.\n");
  // C is no Chinese locale; LANGUAGE comes first.
  EXPECT_THAT(runIn("C.UTF-8", {"status"}).out,
              HasSubstr("Grant access to the Desktop folder in the settings first.\n"));
  EXPECT_THAT(runProgram(TESSARY_BINARY, {"status"}, {"LANG=C", "LANGUAGE=zh_CN:en"}).out,
              HasSubstr("请先在设置中授权访问桌面文件夹。\n"));

  // A tray started in Chinese keeps its messages in Chinese; a command line in English reads
  // them in English, and one in Chinese exactly as written.
  auto tray = start({});
  ASSERT_TRUE(waitUntil([&] { return instanceRuns(); })) << tray->errors();
  // A language for which there are no texts falls back to English.
  EXPECT_EQ(runIn("de_DE.UTF-8", {"grant", desktop.string()}).out,
            "Access to the Desktop folder granted\n");
  EXPECT_EQ(runIn("zh_CN.UTF-8", {"arrange"}).err,
            "请先在设置中确认 Finder 桌面未使用自动排序或分组。\n");
  EXPECT_THAT(runIn("en_GB.UTF-8", {"status"}).out,
              HasSubstr("First confirm in the settings that the desktop does not sort or group "
                        "its icons by itself.\n"));
  tray->signal(SIGTERM);
  // Waits for the tray before the fixture takes away its bus and its home.
  tray->wait();
}

TEST_F(CommandLineTest, HelpAndVersion) {
  const Result help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("Usage: tessary"));
  const Result commandHelp = run({"settings", "--help"});
  EXPECT_EQ(commandHelp.status, 0);
  EXPECT_THAT(commandHelp.out, HasSubstr("gridSpacing"));
  const Result version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, ::testing::StartsWith("tessary "));

  // Both ways of asking for help must give the same text to the byte.
  EXPECT_EQ(run({"help"}).out, help.out);
  EXPECT_EQ(run({"help", "settings"}).out, commandHelp.out);
  const Result unknown = run({"help", "frobnicate"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "tessary: unknown command 'frobnicate'\nTry 'tessary help --help'.\n");
}

TEST_F(CommandLineTest, AWrongCommandLineEndsWithItsCommandsHelpHint) {
  const struct {
    // A known command with wrong arguments points to its own help. When the command itself is
    // unknown, or the bad option comes before any command, the hint is for the program's help.
    std::vector<std::string> arguments;
    std::string hint;
  } cases[] = {
      {{"show", "--colour"}, "Try 'tessary show --help'."},
      {{"settings", "noSuchKey"}, "Try 'tessary settings --help'."},
      {{"settings", "gridSpacing", "wide"}, "Try 'tessary settings --help'."},
      {{"login", "maybe"}, "Try 'tessary login --help'."},
      {{"arrange", "now"}, "Try 'tessary arrange --help'."},
      {{"grant"}, "Try 'tessary grant --help'."},
      {{"frobnicate"}, "Try 'tessary --help'."},
      {{"--colour"}, "Try 'tessary --help'."},
  };
  for (const auto& c : cases) {
    const Result result = run(c.arguments);
    EXPECT_EQ(result.status, 2) << c.arguments[0];
    // The leading line break makes sure the hint is a line of its own and the last one.
    EXPECT_THAT(result.err, ::testing::EndsWith("\n" + c.hint + "\n")) << result.err;
  }
}

TEST_F(CommandLineTest, OnlyTheTrayAndPngPicturesLoadQt) {
  makeEntries({"a.txt", "b/"});
  grantAndConfirm();
  // The dynamic loader names every library it loads.
  const std::vector<std::string> loaderLog = {"LD_DEBUG=libs"};
  const std::vector<std::vector<std::string>> withoutQt = {
      {"--version"}, {"--help"}, {"arrange"}, {"status"}, {"settings"}, {"show", "--json"},
      {"show", "--svg", "desk.svg"}};
  for (const std::vector<std::string>& arguments : withoutQt) {
    const Result result = runProgram(TESSARY_BINARY, arguments, loaderLog);
    EXPECT_EQ(result.status, 0) << arguments.front() << result.err;
    EXPECT_THAT(result.err, HasSubstr("libstdc++"));  // the loader did report
    EXPECT_THAT(result.err, ::testing::Not(HasSubstr("libQt6"))) << arguments.front();
  }
  // The opposite check: a PNG does need Qt, so the name searched for above is one that appears
  // when Qt is loaded.
  const Result png = runProgram(TESSARY_BINARY, {"show", "--png", "desk.png"}, loaderLog);
  EXPECT_EQ(png.status, 0) << png.err;
  EXPECT_THAT(png.err, HasSubstr("libQt6Gui"));
}

TEST_F(CommandLineTest, WithoutItsTrayProgramTheProgramStillRunsCommandsAndSaysWhatIsMissing) {
  // A copy of the program in a folder without the tray program: as an install that lost it.
  const fs::path program = home / "bin" / "tessary";
  fs::create_directories(program.parent_path());
  // Copied by itself, so its new folder lacks the tray program that lies beside the original.
  fs::copy_file(TESSARY_BINARY, program);
  makeEntries({"a.txt"});
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"grant", desktop.string()},
                                             {"settings", "finderLayoutConfirmed", "on"},
                                             {"arrange"},
                                             {"show", "--json"}}) {
    const Result result = runProgram(program, arguments);
    EXPECT_EQ(result.status, 0) << arguments.front() << result.err;
  }
  // The empty list is a start without a command, which means the tray.
  const std::vector<std::vector<std::string>> needingQt = {
      {}, {"show", "--png", "desk.png"}, {"demo", "--out", "pictures"}};
  for (const std::vector<std::string>& arguments : needingQt) {
    const Result result = runProgram(program, arguments);
    const std::string name = arguments.empty() ? "(tray)" : arguments.front();
    EXPECT_EQ(result.status, 1) << name;
    EXPECT_THAT(result.err, HasSubstr("cannot find tessary-tray")) << name;
    // The message names the full path that was tried, next to the copy and not next to the
    // original.
    EXPECT_THAT(result.err, HasSubstr((home / "bin/tessary-tray").string())) << name;
  }
  // The commands fail before they create any output.
  EXPECT_FALSE(fs::exists(home / "desk.png"));
  EXPECT_FALSE(fs::exists(home / "pictures"));
}

TEST_F(CommandLineTest, ACommandCarriedOutByTheRunningInstanceAnswersAsOneRunHere) {
  // The same commands from the same start, once in their own processes and once carried out
  // by a running `tessary watch`: stdout, stderr and exit status are the same.
  const std::vector<std::vector<std::string>> commands = {
      {"settings"},
      {"arrange"},
      {"grant", (home / "elsewhere").string()},
      {"grant", "Desktop"},
      {"arrange"},
      {"settings", "finderLayoutConfirmed", "yes"},
      {"settings", "gridSpacing", "50"},
      {"settings", "fillGaps", "maybe"},
      {"arrange"},
      {"restore"},
      {"restore", "--list"},
      {"restore", "1"},
      {"restore", "9"},
      {"login", "on"},
      {"login", "off"},
      {"login", "sideways"},
      {"pin", "Desktop/first.txt"},
      {"pin", "first.txt"},
      {"unpin", "Desktop/second"},
      {"exclude", "*.tmp"},
      {"exclude", "--remove", "*.none"},
      {"exclude", "a/b"},
      {"status"},
  };
  // Puts both rounds at the same start. The arrival dates of the second round are later, since the
  // counter runs on, but their order is the same, and the order is what decides the queue.
  const auto fresh = [&] {
    for (const char* folder : {".config", ".local/state"}) {
      fs::remove_all(home / folder);
      fs::create_directories(home / folder);
    }
    fs::remove_all(desktop);
    fs::create_directories(desktop);
    fs::create_directories(home / "elsewhere");
    makeEntries({"first.txt", "tab\there", "second/"});
  };
  const auto runAll = [&] {
    std::vector<Result> results;
    for (const std::vector<std::string>& command : commands) {
      Result result = run(command);
      // When the last message was written differs from run to run.
      if (const std::size_t time = result.out.find("status time: "); time != std::string::npos) {
        // Takes out the whole line with its line break: the count runs from the start of the line
        // to one past the next '\n'.
        result.out.erase(time, result.out.find('\n', time) + 1 - time);
      }
      // So does when each layout was saved.
      result.out = std::regex_replace(result.out, std::regex("[0-9-]+ [0-9:]+ UTC"), "TIME");
      results.push_back(std::move(result));
    }
    return results;
  };
  fresh();
  const std::vector<Result> here = runAll();
  // Makes sure that the first round did run in its own processes; otherwise the two rounds would
  // compare an instance with itself.
  ASSERT_FALSE(instanceRuns());

  // Cleared before the watcher starts, so that it does not begin with the settings of the first
  // round. Automatic arrangement is off by default, so the watcher moves nothing on its own
  // between the commands.
  fresh();
  auto watch = start({"watch"});
  ASSERT_TRUE(waitUntil([&] { return instanceRuns(); })) << watch->errors();
  const std::vector<Result> there = runAll();
  for (std::size_t i = 0; i < commands.size(); ++i) {
    std::string typed;
    for (const std::string& word : commands[i]) typed += " " + word;
    EXPECT_EQ(there[i].status, here[i].status) << typed;
    EXPECT_EQ(there[i].out, here[i].out) << typed;
    EXPECT_EQ(there[i].err, here[i].err) << typed;
  }
  // Two rounds that fail alike would also match, so this checks that the arrangement really took
  // place and had an entry to report.
  EXPECT_EQ(here[8].status, 0);
  EXPECT_THAT(here[8].err, HasSubstr("left where it stands"));
  watch->signal(SIGTERM);
  EXPECT_EQ(watch->wait().status, 0);
}

TEST_F(CommandLineTest, TheTrayAndWatchMeetWithoutAnInternalError) {
  grantAndConfirm();
  auto watch = start({"watch"});
  ASSERT_TRUE(waitUntil([&] { return instanceRuns(); })) << watch->errors();
  // The tray started while watch holds the desktop says so, and how to stop it.
  const Result tray = run({});
  // run() waits for the end, so the tray must give up by itself instead of staying in the
  // background.
  EXPECT_EQ(tray.status, 1);
  EXPECT_EQ(tray.err,
            "tessary: the command-line watcher (tessary watch) holds the desktop and has no "
            "settings window; stop it with Ctrl-C in its terminal or kill -TERM its process, "
            "then start the tray application again\n");
  EXPECT_THAT(tray.err, Not(HasSubstr("unknown command")));
  // The refused tray must not have disturbed the watcher.
  EXPECT_TRUE(instanceRuns());
  watch->signal(SIGTERM);
  EXPECT_EQ(watch->wait().status, 0);

  // And a watch started while the tray runs says the tray watches the folder.
  auto first = start({});
  ASSERT_TRUE(waitUntil([&] { return instanceRuns(); })) << first->errors();
  const Result second = run({"watch"});
  EXPECT_EQ(second.status, 1);
  EXPECT_THAT(second.err, HasSubstr("Tessary already runs for this user"));
  first->signal(SIGTERM);
  first->wait();
}

TEST_F(CommandLineTest, TrayStartsAtTheSameMomentLeaveOneRunningAndTheOthersExit) {
  std::vector<std::unique_ptr<Child>> trays;
  // Started without waiting in between, so that the three compete for the name.
  for (int i = 0; i < 3; ++i) trays.push_back(start({}));
  // Two ask the one that owns the name to show its settings, and end.
  int ended = 0;
  ASSERT_TRUE(waitUntil([&] {
    // Counted anew on each poll. exited() keeps its answer after reaping, so a tray that has ended
    // is still counted the next time.
    ended = 0;
    for (const auto& tray : trays) ended += tray->exited() ? 1 : 0;
    // Exactly two: if all three gave up, the condition would never hold and the wait would fail at
    // the deadline.
    return ended == 2;
  }));
  for (const auto& tray : trays) {
    if (tray->exited()) {
      // exited() has reaped this child, so wait() returns at once with the status kept from then.
      EXPECT_EQ(tray->wait().status, 0) << tray->errors();
    }
  }
  EXPECT_TRUE(instanceRuns());
  for (const auto& tray : trays) {
    if (!tray->exited()) {
      tray->signal(SIGTERM);
      tray->wait();
    }
  }
}

TEST_F(CommandLineTest, WithoutASessionBusEveryProgramRunsOnItsOwn) {
  // Done before the first command, so that no program in this test finds a bus.
  stopBus();
  grantAndConfirm();
  const Result status = run({"--verbose", "status"});
  EXPECT_EQ(status.status, 0);
  EXPECT_THAT(status.err, Not(HasSubstr("carried out by the running instance")));
  auto watch = start({"watch"});
  // instanceRuns() asks through the bus and would stay false here, so the watcher's own output has
  // to show that it is ready.
  ASSERT_TRUE(waitUntil([&] { return watch->output().find("watching ") != std::string::npos; }));
  EXPECT_THAT(watch->errors(), HasSubstr("no session bus; other commands will not reach this one"));
  // Carried out by a process of its own while the watcher runs, which works without a bus because
  // the settings are in a file.
  EXPECT_EQ(run({"settings", "gridSpacing", "140"}).out, "gridSpacing: 140\n");
  watch->signal(SIGTERM);
  EXPECT_EQ(watch->wait().status, 0);
}

TEST_F(CommandLineTest, WithoutADisplayTheTraySaysSoInOneLine) {
  stopBus();
  // Neither the Qt platform nor a display: as a login over ssh.
  std::vector<std::string> variables;
  // The home's environment never holds DISPLAY or WAYLAND_DISPLAY, so leaving out the offscreen
  // platform is enough to take away the last way to open a window.
  for (const std::string& variable : environment()) {
    if (!variable.starts_with("QT_QPA_PLATFORM=")) variables.push_back(variable);
  }
  for (const fs::path& program :
       {fs::path(TESSARY_BINARY), fs::path(TESSARY_BINARY).parent_path() / "tessary-tray"}) {
    // Builds the Child directly, as start() would put the offscreen platform back and add the
    // backend option. Both programs write to the same files, which are emptied at each start.
    Child tray(program, {}, variables, home, home / "no-display");
    const Result result = tray.wait();
    EXPECT_EQ(result.status, 1) << program;
    // Compares all of stderr, so any further line, such as one from Qt itself, fails the test.
    EXPECT_EQ(result.err,
              "tessary: no graphical display was found (no X display or Wayland compositor to "
              "connect to); the command line works without one: tessary --help\n")
        << program;
  }
}

TEST_F(CommandLineTest, ACallToTheNameStartsTheTrayApplicationThroughItsServiceFile) {
  // The service file as installed, where the session bus looks for this user's services.
  const fs::path tray = fs::path(TESSARY_BINARY).parent_path() / "tessary-tray";
  // TESSARY_TEST_SOURCE_DIR must be set in the environment of the test and name the source folder.
  std::string service = readFile(fs::path(std::getenv("TESSARY_TEST_SOURCE_DIR")) /
                                 "ui/org.tessary.Tessary.service.in");
  const std::string placeholder = "@CMAKE_INSTALL_FULL_BINDIR@/tessary-tray";
  // If the template changes its wording this stops the test, instead of registering a service that
  // points nowhere.
  ASSERT_NE(service.find(placeholder), std::string::npos);
  service.replace(service.find(placeholder), placeholder.size(), tray.string());
  fs::create_directories(home / ".local/share/dbus-1/services");
  std::ofstream(home / ".local/share/dbus-1/services/org.tessary.Tessary.service") << service;
  // The daemon is started again with the service file in place, so finding it does not depend on
  // the bus noticing a new file.
  stopBus();
  startBus();

  // The command line itself never starts it: with nobody on the name it runs here.
  EXPECT_FALSE(instanceRuns());
  const std::string address = "--address=unix:path=" + (home / "run/bus").string();
  // busctl makes the bare method call. Nobody owns the name, so the bus has to start the service
  // to have the call answered.
  const Result called = start({address, "call", "org.tessary.Tessary", "/org/tessary/Tessary",
                                "org.tessary.Tessary1", "Status"},
                               false, "/usr/bin/busctl")
                             ->wait();
  EXPECT_EQ(called.status, 0) << called.err;
  EXPECT_THAT(called.out, HasSubstr("backend: "));
  EXPECT_TRUE(instanceRuns());

  // The started tray is the bus's child: stopped here through its process id on the bus.
  const Result pid = start({address, "call", "org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus", "GetConnectionUnixProcessID", "s",
                            "org.tessary.Tessary"},
                           false, "/usr/bin/busctl")
                         ->wait();
  ASSERT_EQ(pid.status, 0) << pid.err;
  // busctl prints the type before the value, as in "u 1234"; the number begins after the first
  // space.
  const pid_t started = static_cast<pid_t>(std::stol(pid.out.substr(pid.out.find(' ') + 1)));
  ::kill(started, SIGTERM);
  // The tray is not a child of the test and cannot be waited for, so its end shows in the name
  // becoming free.
  EXPECT_TRUE(waitUntil([&] { return !instanceRuns(); }));
}

}  // namespace
