// The name of a display's geometry; see screens.h.
#include "core/screens.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace tessary {
namespace {

// The shortest text that reads back to value; a whole number without ".0".
void appendNumber(std::string& out, double value) {
  if (value == 0) value = 0;  // -0 is written as 0
  char buffer[40];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void appendSigned(std::string& out, double value) {
  if (!std::signbit(value) || value == 0) out.push_back('+');
  appendNumber(out, value);
}

}  // namespace

std::string geometryName(const Screen& screen) {
  std::string name;
  appendNumber(name, screen.frame.size.width);
  name.push_back('x');
  appendNumber(name, screen.frame.size.height);
  appendSigned(name, screen.frame.origin.x);
  appendSigned(name, screen.frame.origin.y);
  return name;
}

}  // namespace tessary
