// The application's actions by name, the stand-in for a responder chain: a part of the
// application registers the actions it handles, and sending an action says whether anyone
// took it. Main thread.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace tessary {

class ActionDispatch {
 public:
  // Registers (or replaces) the handler of one action.
  void handle(std::string action, std::function<void()> handler);
  // Runs the action's handler and returns true, or returns false when none is registered.
  bool send(std::string_view action) const;

 private:
  std::map<std::string, std::function<void()>, std::less<>> handlers_;
};

}  // namespace tessary
