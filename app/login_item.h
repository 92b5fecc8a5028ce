// Launch at login, over the XDG autostart entry of the program.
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
class LoginItem final : public LoginItemControlling {
 public:
  LoginItem(std::filesystem::path autostartFile, std::filesystem::path executable)
      : autostartFile_(std::move(autostartFile)), executable_(std::move(executable)) {}

  bool isEnabled() override;
  void setEnabled(bool enabled) override;

 private:
  std::filesystem::path autostartFile_;
  std::filesystem::path executable_;
};

}  // namespace tessary
