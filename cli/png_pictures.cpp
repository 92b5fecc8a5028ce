// The scene's SVG document reaches the tray program as its stdin and the PNG picture comes
// back as its stdout, both memory files, so no pipe has to be kept flowing; the program's exit
// status says whether it drew. The file is written here, so a failure has the system's reason.
#include "cli/png_pictures.h"

#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "app/tray_program.h"
#include "base/atomic_file.h"
#include "base/file_descriptor.h"
#include "base/small_file.h"
#include "base/system_error.h"
#include "cli/scene_drawing.h"

extern char** environ;

namespace tessary::cli {
namespace {

// Far beyond the picture of any display.
constexpr std::size_t kMaxPngBytes = std::size_t{256} << 20;


// A memory file holding text, read from its start; with no text, an empty one.
FileDescriptor memoryFileOf(const std::string& text) {
  FileDescriptor fd(::memfd_create("tessary-picture", MFD_CLOEXEC));
  if (!fd.valid()) throwSystemError(errno, "cannot make a memory file");
  writeAll(fd.get(), text);
  if (::lseek(fd.get(), 0, SEEK_SET) != 0) throwSystemError(errno, "cannot rewind");
  return fd;
}

// The exit status of the tray program run with the SVG document as stdin and the PNG
// picture's memory file as stdout; -1 when it could not be run or did not exit.
int runTrayProgram(const std::filesystem::path& program, int input, int output) {
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return -1;
  ::posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  std::string name(kTrayProgramName), option("--png"), path("-");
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
  std::optional<std::string> png;
  try {
    const FileDescriptor input = memoryFileOf(svgOf(drawingOf(scene)));
    const FileDescriptor output = memoryFileOf({});
    if (runTrayProgram(trayProgram_, input.get(), output.get()) ==
        static_cast<int>(TrayPngStatus::written)) {
      png = readSmallRegularFile("/proc/self/fd/" + std::to_string(output.get()), kMaxPngBytes);
    }
  } catch (const std::system_error&) {
  }
  if (!png) throw PictureError::notDrawn;
  writeFileInPlace(file, *png);
}

}  // namespace tessary::cli
