// Telling the person of a failed arrangement that no terminal is waiting for: one started
// from the tray menu, or automatically after a change of the Desktop folder. (A command from
// the command line prints its own outcome.) The tray application shows such a failure as a
// desktop notification; success stays quiet. Main thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tessary {

class TessaryController;

class FailureNotifying {
 public:
  virtual ~FailureNotifying() = default;
  // statusMessage: the status message that says what failed, as the controller wrote it.
  virtual void commandFailed(const std::string& statusMessage) = 0;
};

// Runs command on the controller; when it wrote a status message other than success, tells
// notifier (when there is one) that message. Nothing written (an arrangement asked for while
// one runs) and success tell nothing.
void runNoticingFailure(TessaryController& controller, FailureNotifying* notifier,
                        const std::function<void()>& command, std::string_view success);

}  // namespace tessary
