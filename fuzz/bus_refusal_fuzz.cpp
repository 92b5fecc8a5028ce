// Feeds an arbitrary error message, as the running instance's refusal of Arrange carries it
// over the session bus, to the reader that splits it into the message and its notes: joined
// again with "\n" they must give the message back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/tessary_bus.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  const tessary::CommandReply reply = tessary::refusalOfErrorMessage(message);
  if (reply.ok) std::abort();
  std::string joined = reply.message;
  for (const std::string& note : reply.notes) joined += "\n" + note;
  if (joined != message) std::abort();
  return 0;
}
