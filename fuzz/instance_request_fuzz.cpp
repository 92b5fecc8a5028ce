// Feeds arbitrary bytes to the instance channel's request and reply readers; whatever they
// accept must format back to a line they read as the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/instance_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  if (const auto request = tessary::parseInstanceRequest(line)) {
    const std::string again = tessary::formatInstanceRequest(*request);
    if (tessary::parseInstanceRequest(std::string_view(again).substr(0, again.size() - 1)) !=
        request) {
      std::abort();
    }
  }
  if (const auto response = tessary::parseInstanceResponse(line)) {
    const std::string again = tessary::formatInstanceResponse(*response);
    if (tessary::parseInstanceResponse(std::string_view(again).substr(0, again.size() - 1)) !=
        response) {
      std::abort();
    }
  }
  return 0;
}
