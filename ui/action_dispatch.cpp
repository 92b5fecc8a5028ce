// ActionDispatch: a table of named handlers.
#include "ui/action_dispatch.h"

namespace tessary {

void ActionDispatch::handle(std::string action, std::function<void()> handler) {
  handlers_.insert_or_assign(std::move(action), std::move(handler));
}

bool ActionDispatch::send(std::string_view action) const {
  // The map's transparent std::less<> compares the string_view with the stored keys directly, so a
  // lookup builds no temporary std::string.
  const auto found = handlers_.find(action);
  if (found == handlers_.end()) return false;
  found->second();
  return true;
}

}  // namespace tessary
