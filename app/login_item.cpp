// LoginItem on Linux: the XDG autostart entry, written atomically and read back with the
// Desktop Entry rules of desktop_entry.h. Only a regular file of at most 1 MiB is read as the
// entry; anything else in its place (a FIFO, a folder, a device) means not enabled.
#include "app/login_item.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "app/desktop_entry.h"
#include "base/atomic_file.h"
#include "base/small_file.h"
#include "base/system_error.h"
#include "core/log.h"
#include "core/xdg_dirs.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

std::string entryText(const fs::path& executable) {
  const std::optional<std::string> exec = desktopEntryExecArgument(executable.string());
  if (!exec) throwSystemError(EILSEQ);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tessary\n"
         "Exec=" + *exec + "\n"
         "X-GNOME-Autostart-enabled=true\n";
}

void writeAtomically(const fs::path& file, const std::string& text) {
  std::error_code created;
  fs::create_directories(file.parent_path(), created);
  if (created) throw std::system_error(created);
  replaceFileAtomically(file, text, 0644);
}

// An autostart entry is a few hundred bytes; a larger file is not one of ours.
constexpr std::size_t kMaxEntryBytes = 1 << 20;

}  // namespace

bool LoginItem::isEnabled() {
  const std::optional<std::string> text = readSmallRegularFile(autostartFile_, kMaxEntryBytes);
  if (!text) return false;
  const auto entries = parseDesktopEntryGroup(*text);
  if (!entries) return false;
  const auto hidden = entries->find("Hidden");
  if (hidden == entries->end()) return true;
  // GLib, which most sessions read autostart entries with, also takes "1" for true.
  const std::string value = unescapeDesktopEntryString(hidden->second);
  return value != "true" && value != "1";
}

void LoginItem::setEnabled(bool enabled) {
  if (enabled) {
    writeAtomically(autostartFile_, entryText(executable_));
  } else if (::unlink(autostartFile_.c_str()) != 0 && errno != ENOENT) {
    throwSystemError(errno);
  }
}

fs::path defaultAutostartFile(const char* xdgConfigHome, const fs::path& home) {
  return tessary::xdgConfigHome(xdgConfigHome, home) / "autostart" /
         (std::string(kAppIdentifier) + ".desktop");
}

fs::path runningExecutablePath() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  if (error) throw std::system_error(error);
  return path;
}

}  // namespace tessary
