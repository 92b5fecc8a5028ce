/*
 * Turns an errno value into a thrown standard exception; the value comes in as an argument, so
 * building the strings here cannot change the error that is reported.
 */
#include "base/system_error.h"

#include <string>
#include <system_error>

namespace tessary {

void throwSystemError(int error, std::string_view what) {
  if (what.empty()) throw std::system_error(error, std::generic_category());
  throw std::system_error(error, std::generic_category(), std::string(what));
}

void throwFileSystemError(int error, std::string_view what, const std::filesystem::path& path) {
  throw std::filesystem::filesystem_error(std::string(what), path,
                                          std::error_code(error, std::generic_category()));
}

}  // namespace tessary
