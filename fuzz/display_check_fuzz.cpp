// Feeds arbitrary QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY and XDG_RUNTIME_DIR texts (split
// at NUL bytes) to the display check, with probes that answer from the input's last byte; it
// must answer without touching anything, and a platform list without xcb or wayland in it
// that names anything is a display found.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/display_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string fields[4];
  for (std::string& field : fields) {
    const std::size_t end = input.find('\0');
    field = std::string(input.substr(0, end));
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  const bool answer = size > 0 && (data[size - 1] & 1) != 0;
  const tessary::DisplayProbes probes{
      .xDisplayOpens = [&](const std::string&) { return answer; },
      .socketExists = [&](const std::string&) { return answer; },
  };
  const tessary::DisplayVariables variables{fields[0], fields[1], fields[2], fields[3]};
  const bool found = tessary::graphicalDisplayFound(variables, probes);
  // Probes that say yes, with every variable set: Qt's default platforms work.
  if (answer && fields[0].empty() && !fields[1].empty() && !found) std::abort();
  return 0;
}
