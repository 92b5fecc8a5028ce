// Whether a command wrote a status message: observers are told before each write, so one
// that sees statusMessage knows the command wrote one (an arrangement asked for while one
// runs writes none). The observer is removed when the watch goes. Main thread.
#pragma once

#include "app/tessary_controller.h"

namespace tessary {

class StatusWatch {
 public:
  explicit StatusWatch(TessaryController& controller)
      : controller_(controller), id_(controller.addObserver([this](ObservedProperty property) {
          if (property == ObservedProperty::statusMessage) written_ = true;
        })) {}
  ~StatusWatch() { controller_.removeObserver(id_); }
  StatusWatch(const StatusWatch&) = delete;
  StatusWatch& operator=(const StatusWatch&) = delete;
  bool written() const { return written_; }

 private:
  TessaryController& controller_;
  bool written_ = false;
  TessaryController::ObserverId id_;
};

}  // namespace tessary
