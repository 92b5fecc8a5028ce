// Launch at login, over the XDG autostart entry of the program: a Desktop Entry file that the
// session starts at login. Enabled means the file exists, reads as a desktop entry and is not
// Hidden=true. Every call asks the file system afresh; nothing is cached.
//
// Threading: any thread, one call at a time for one file.
#pragma once

#include <filesystem>
#include <string>

namespace tessary {

class LoginItemControlling {
 public:
  virtual ~LoginItemControlling() = default;
  LoginItemControlling() = default;
  LoginItemControlling(const LoginItemControlling&) = delete;
  LoginItemControlling& operator=(const LoginItemControlling&) = delete;

  // Whether the program will start at the next login. Asks the system afresh; never fails.
  virtual bool isEnabled() = 0;
  // Registers (true) or unregisters (false). Throws std::system_error with the system's error.
  virtual void setEnabled(bool enabled) = 0;
};

// $XDG_CONFIG_HOME/autostart/org.tessary.Tessary.desktop, whose Exec= runs `executable`.
// setEnabled(true) writes the entry atomically (a temporary file in the same folder, fsync,
// rename; the folder is created); setEnabled(false) removes it, and a missing file is no
// error. An executable path that a desktop entry cannot hold (not UTF-8, control characters)
// fails with EILSEQ.
class LoginItem final : public LoginItemControlling {
 public:
  // REQUIRES: executable is absolute.
  LoginItem(std::filesystem::path autostartFile, std::filesystem::path executable)
      : autostartFile_(std::move(autostartFile)), executable_(std::move(executable)) {}

  bool isEnabled() override;
  void setEnabled(bool enabled) override;

 private:
  std::filesystem::path autostartFile_;
  std::filesystem::path executable_;
};

// The autostart entry's path: <config>/autostart/org.tessary.Tessary.desktop, where <config>
// is XDG_CONFIG_HOME when absolute (xdgConfigHome is getenv's value, may be null), else
// home/.config.
// REQUIRES: home is absolute.
std::filesystem::path defaultAutostartFile(const char* xdgConfigHome,
                                           const std::filesystem::path& home);

// The absolute path of the running program, read from /proc/self/exe. Throws
// std::system_error.
std::filesystem::path runningExecutablePath();

}  // namespace tessary
