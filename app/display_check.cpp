/*
 * Goes through a list of Qt platform names and stops at the first one that could start, judged
 * from environment variables and two probes. graphicalDisplayFound splits the list and
 * platformWorks judges one name. The variables and probes are passed in, so a test can replace
 * them; DisplayVariables::current and systemDisplayProbes supply the real ones.
 */
#include "app/display_check.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

#include "host/x11_display.h"

namespace tessary {
namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool platformWorks(std::string_view platform, const DisplayVariables& variables,
                   const DisplayProbes& probes) {
  // Options follow the name after ":" ("xcb:nomitshm").
  const std::string_view name = platform.substr(0, platform.find(':'));
  if (name == "xcb") return !variables.display.empty() && probes.xDisplayOpens(variables.display);
  if (name.starts_with("wayland")) {
    if (variables.waylandDisplay.empty()) return false;
    if (variables.waylandDisplay.front() == '/') return probes.socketExists(variables.waylandDisplay);
    return !variables.runtimeDir.empty() &&
           probes.socketExists(variables.runtimeDir + "/" + variables.waylandDisplay);
  }
  // Another platform counts as working without a probe; the empty names in a list such as ";" do
  // not.
  return !name.empty();
}

}  // namespace

DisplayVariables DisplayVariables::current() {
  return DisplayVariables{variable("QT_QPA_PLATFORM"), variable("DISPLAY"),
                          variable("WAYLAND_DISPLAY"), variable("XDG_RUNTIME_DIR")};
}

bool graphicalDisplayFound(const DisplayVariables& variables, const DisplayProbes& probes) {
  const std::string platforms = variables.qtPlatform.empty() ? "wayland;xcb" : variables.qtPlatform;
  std::string_view rest = platforms;
  while (!rest.empty()) {
    const std::size_t end = rest.find(';');
    if (platformWorks(rest.substr(0, end), variables, probes)) return true;
    // Without the npos test, npos + 1 would wrap to 0 and the last name would be tried for ever.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return false;
}

DisplayProbes systemDisplayProbes() {
  return DisplayProbes{
      .xDisplayOpens = [](const std::string& display) { return host::x11DisplayOpens(display); },
      .socketExists =
          [](const std::string& path) {
            struct stat status {};
            // A path that cannot be examined counts as no socket.
            return ::stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
          },
  };
}

}  // namespace tessary
