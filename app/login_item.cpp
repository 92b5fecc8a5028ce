// LoginItem on Linux: the XDG autostart entry, written atomically and read back with the
// Desktop Entry rules of desktop_entry.h. Only a regular file of at most 1 MiB is read as the
// entry; anything else in its place (a FIFO, a folder, a device) means not enabled.
#include "app/login_item.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "app/desktop_entry.h"
#include "core/log.h"
#include "core/xdg_dirs.h"
#include "base/file_descriptor.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void throwErrno(int error) { throw std::system_error(error, std::generic_category()); }

std::string entryText(const fs::path& executable) {
  const std::optional<std::string> exec = desktopEntryExecArgument(executable.string());
  if (!exec) throwErrno(EILSEQ);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tessary\n"
         "Exec=" + *exec + "\n"
         "X-GNOME-Autostart-enabled=true\n";
}

// Returns 0 or the errno of the failed write.
int writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Makes the rename durable. Best effort: the entry is already in place when this runs.
void syncFolder(const fs::path& folder) {
  const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

void writeAtomically(const fs::path& file, const std::string& text) {
  const fs::path folder = file.parent_path();
  std::error_code created;
  fs::create_directories(folder, created);
  if (created) throw std::system_error(created);

  std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
  FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd.valid()) throwErrno(errno);
  int error = writeAll(fd.get(), text);
  if (error == 0 && ::fchmod(fd.get(), 0644) != 0) error = errno;
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
  if (!fd.close() && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    throwErrno(error);
  }
  syncFolder(folder);
}

// An autostart entry is a few hundred bytes; a larger file is not one of ours.
constexpr std::size_t kMaxEntryBytes = 1 << 20;

// The text of the regular file at path, up to kMaxEntryBytes; nothing for anything else.
// O_NONBLOCK: a FIFO in the entry's place must not hang the caller (the main thread).
std::optional<std::string> readEntryFile(const fs::path& path) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return std::nullopt;
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::uintmax_t>(status.st_size) > kMaxEntryBytes) {
    return std::nullopt;
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMaxEntryBytes) return std::nullopt;  // it grew while being read
  }
}

}  // namespace

bool LoginItem::isEnabled() {
  const std::optional<std::string> text = readEntryFile(autostartFile_);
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
    throwErrno(errno);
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
