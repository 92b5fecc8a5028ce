// StderrLog: one write(2) loop per line under a mutex, so lines of two threads never mix.
#include "app/stderr_log.h"

#include <cerrno>

#include "base/hex.h"

namespace tessary {
namespace {

void appendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    // Compared as unsigned: where char is signed, the non-ASCII bytes of UTF-8 text are negative
    // and would count as below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      // Doubled so that a literal backslash followed by n cannot be confused with an escaped
      // newline.
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\x";
          appendHex(out, std::string_view(&c, 1), HexDigits::lower);
        } else {
          out.push_back(c);
        }
    }
  }
}

}  // namespace

std::string escapedControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscaped(out, text);
  return out;
}

std::string formatStderrLine(LogLevel level, std::string_view category, std::string_view message) {
  std::string line = "tessary[";
  appendEscaped(line, category);
  line += level == LogLevel::info ? "] info: " : "] error: ";
  appendEscaped(line, message);
  line += '\n';
  return line;
}

void StderrLog::write(LogLevel level, std::string_view category, std::string_view message) {
  const std::string line = formatStderrLine(level, category, message);
  {
    // Held across all partial writes, so another thread's line cannot land between two pieces of
    // this one.
    std::lock_guard lock(mutex_);
    std::string_view rest = line;
    while (!rest.empty()) {
      const ssize_t n = ::write(fd_, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      // Stops on 0 as well, since rest would not shrink and the loop could spin.
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // Runs outside the lock and passes the unescaped texts, even when the terminal write failed.
  if (next_) next_->write(level, category, message);
}

}  // namespace tessary
