// The localized (Simplified Chinese) description of an error that ended a command, as the
// status message shows it after its fixed prefix. The program's own error types get one
// short text per case; errors from the system carry the system's own text.
#pragma once

#include <exception>
#include <string>

namespace tessary {

std::string localizedDescription(const std::exception_ptr& error);

}  // namespace tessary
