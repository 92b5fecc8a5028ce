// A small program that drives the real desktop of this session through its surface, for the
// end-to-end proof on a real desktop: it checks which backend is chosen, places the desktop's
// items in a queue on the grid of the real primary screen, and reads their positions back.
//   tessary_realdesktop_probe EXPECTED_BACKEND DESKTOP_FOLDER positions
//   tessary_realdesktop_probe EXPECTED_BACKEND DESKTOP_FOLDER arrange TARGETS_FILE
//   tessary_realdesktop_probe EXPECTED_BACKEND DESKTOP_FOLDER check TARGETS_FILE
// Lines of output and of TARGETS_FILE are "x<TAB>y<TAB>path". The queue orders items by their
// modification time (this program's stand-in for the date an entry was added), volumes last;
// slot s lies in column s / rows (from the right) and row s % rows (from the top) of a grid
// whose first slot is 80 points left of the usable area's right edge and 80 below its top,
// rows 112 and columns 130 apart. Exit status 0 on success, 1 on a mismatch, 2 on misuse or
// failure. Main thread only.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/xdg_dirs.h"
#include "desktop/finder_desktop_error.h"
#include "host/backend_choice.h"

namespace tessary::host {
namespace {

constexpr double kMargin = 80;
constexpr double kRowSpacing = 112;
constexpr double kColumnSpacing = 130;

struct Target {
  Point point;
  std::string path;
};

RealDesktopEnvironment environmentFor(const std::filesystem::path& desktopFolder) {
  RealDesktopEnvironment environment;
  environment.desktopFolder = desktopFolder;
  environment.uid = ::getuid();
  const char* home = std::getenv("HOME");
  environment.configHome =
      xdgConfigHome(std::getenv("XDG_CONFIG_HOME"), home != nullptr ? home : "/");
  if (const passwd* user = ::getpwuid(environment.uid)) environment.userName = user->pw_name;
  return environment;
}

long long modificationTime(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

std::vector<Target> queueTargets(DesktopSurface& surface, const std::string& desktopFolder) {
  const auto screens = surface.screens();
  if (screens.empty()) throw std::runtime_error("no screen");
  const Screen& primary = screens.front();
  const Rect& visible = primary.visibleFrame;
  const double topX = visible.maxX() - kMargin;
  const double topY = (primary.frame.maxY() - visible.maxY()) + kMargin;
  const auto rows = std::max<long long>(
      1, static_cast<long long>((visible.size.height - 2 * kMargin) / kRowSpacing) + 1);

  std::vector<std::string> paths = surface.itemPaths();
  std::stable_sort(paths.begin(), paths.end(), [&](const auto& a, const auto& b) {
    const bool aVolume = !a.starts_with(desktopFolder);
    const bool bVolume = !b.starts_with(desktopFolder);
    if (aVolume != bVolume) return bVolume;
    return modificationTime(a) < modificationTime(b);
  });
  std::vector<Target> targets;
  for (std::size_t slot = 0; slot < paths.size(); ++slot) {
    const auto column = static_cast<double>(static_cast<long long>(slot) / rows);
    const auto row = static_cast<double>(static_cast<long long>(slot) % rows);
    targets.push_back({{topX - column * kColumnSpacing, row * kRowSpacing + topY}, paths[slot]});
  }
  return targets;
}

std::vector<Target> readTargets(const std::string& file) {
  std::vector<Target> targets;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Target target;
    if (fields >> target.point.x >> target.point.y && fields.get() == '\t' &&
        std::getline(fields, target.path)) {
      targets.push_back(target);
    }
  }
  return targets;
}

void print(std::ostream& out, Point point, const std::string& path) {
  out << point.x << '\t' << point.y << '\t' << path << '\n';
}

int run(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: " << argv[0]
              << " nemo|caja DESKTOP_FOLDER positions|arrange|check [TARGETS_FILE]\n";
    return 2;
  }
  const std::string expected = argv[1];
  const std::string desktopFolder = argv[2];
  const std::string command = argv[3];
  const DesktopBackend chosen =
      chooseBackend(listProcesses("/proc"), ::getuid(), std::getenv("XDG_CURRENT_DESKTOP"));
  if (backendName(chosen) != expected) {
    std::cerr << "chose the backend " << backendName(chosen) << ", not " << expected << "\n";
    return 1;
  }
  auto surface = makeSurface(chosen, environmentFor(desktopFolder),
                             [] { return std::unique_ptr<DesktopSurface>(); });
  if (command == "positions") {
    for (const auto& path : surface->itemPaths()) {
      print(std::cout, surface->position(path).value_or(Point{-1, -1}), path);
    }
    return 0;
  }
  if (argc < 5) return 2;
  if (command == "arrange") {
    const auto targets = queueTargets(*surface, desktopFolder);
    std::vector<std::pair<std::string, Point>> placements;
    std::ofstream out(argv[4]);
    for (const auto& target : targets) {
      placements.emplace_back(target.path, target.point);
      print(out, target.point, target.path);
    }
    surface->setPositions(placements);
    std::cout << "placed " << placements.size() << " items\n";
    return 0;
  }
  if (command == "check") {
    int mismatches = 0;
    const auto targets = readTargets(argv[4]);
    for (const auto& target : targets) {
      const auto point = surface->position(target.path);
      // The desktop keeps whole pixels, so a point reads back within half a pixel.
      const bool same = point && std::fabs(point->x - target.point.x) <= 0.5 &&
                        std::fabs(point->y - target.point.y) <= 0.5;
      if (!same) ++mismatches;
      std::cout << (same ? "ok   " : "WRONG ") << target.path << " at "
                << (point ? std::to_string(point->x) + "," + std::to_string(point->y) : "nothing")
                << ", queue slot point " << target.point.x << "," << target.point.y << "\n";
    }
    return mismatches == 0 && !targets.empty() ? 0 : 1;
  }
  return 2;
}

}  // namespace
}  // namespace tessary::host

int main(int argc, char** argv) {
  try {
    return tessary::host::run(argc, argv);
  } catch (const tessary::FinderDesktopError& error) {
    std::cerr << "desktop failure: " << error.text << "\n";
  } catch (const std::exception& error) {
    std::cerr << "failure: " << error.what() << "\n";
  }
  return 2;
}
