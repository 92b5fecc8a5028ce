// The scene's SVG document reaches the tray program as its stdin, a memory file, so no pipe
// has to be kept flowing; the program's exit status is the result.
#include "cli/png_pictures.h"

#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "app/tray_program.h"
#include "base/file_descriptor.h"
#include "cli/scene_drawing.h"

extern char** environ;

namespace tessary::cli {
namespace {

// A memory file holding text, read from its start.
FileDescriptor memoryFileOf(const std::string& text) {
  FileDescriptor fd(::memfd_create("tessary-picture", MFD_CLOEXEC));
  if (!fd.valid()) return fd;
  std::string_view left = text;
  while (!left.empty()) {
    const ssize_t written = ::write(fd.get(), left.data(), left.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return FileDescriptor();
    left.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::lseek(fd.get(), 0, SEEK_SET) != 0) return FileDescriptor();
  return fd;
}

// The exit status of the tray program run with the SVG document as stdin; -1 when it could
// not be run or did not exit.
int runTrayProgram(const std::filesystem::path& program, const std::filesystem::path& file,
                   const std::string& svg) {
  const FileDescriptor input = memoryFileOf(svg);
  if (!input.valid()) return -1;
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return -1;
  ::posix_spawn_file_actions_adddup2(&actions, input.get(), STDIN_FILENO);
  std::string name(kTrayProgramName), option("--png"), path(file.string());
  char* argv[] = {name.data(), option.data(), path.data(), nullptr};
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

void PngPictures::write(const DesktopScene& scene, const std::filesystem::path& file) const {
  const int status = runTrayProgram(trayProgram_, file, svgOf(drawingOf(scene)));
  if (status == static_cast<int>(TrayPngStatus::written)) return;
  throw status == static_cast<int>(TrayPngStatus::notWritten) ? PictureError::notWritten
                                                              : PictureError::notDrawn;
}

}  // namespace tessary::cli
