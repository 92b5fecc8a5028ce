// runNoticingFailure: a status watch sees whether the command wrote a message, which is read
// once the command has returned.
#include "app/failure_notice.h"

#include "app/status_watch.h"
#include "app/tessary_controller.h"

namespace tessary {

void runNoticingFailure(TessaryController& controller, FailureNotifying* notifier,
                        const std::function<void()>& command, std::string_view success) {
  bool written = false;
  {
    const StatusWatch watch(controller);
    command();
    written = watch.written();
  }
  if (written && notifier != nullptr && controller.statusMessage() != success) {
    notifier->commandFailed(controller.statusMessage());
  }
}

}  // namespace tessary
