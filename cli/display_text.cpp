// UTF-8 decoding with replacement, and the two escapings built on it.
#include "cli/display_text.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tessary::cli {
namespace {

// Turns bytes into code points and back, so that escaping looks at whole characters and not at
// bytes. decodeLossy feeds terminalText and the string_view form of xmlText; both replace or
// escape one code point at a time and encode the result through appendUtf8. Nothing is kept
// between calls.
bool isControl(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

}  // namespace

std::u32string decodeLossy(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // Display texts are names and messages, far below ICU's int32_t lengths.
  const auto length = static_cast<std::int32_t>(
      std::min<std::size_t>(text.size(), std::numeric_limits<std::int32_t>::max()));
  std::int32_t i = 0;
  while (i < length) {
    std::int32_t next = i;
    UChar32 code = 0;
    U8_NEXT(bytes, next, length, code);
    // Each byte of an ill-formed sequence stands for one replacement character.
    if (code < 0) {
      out.push_back(U'\uFFFD');
      // Steps over one byte and not to next, so the bytes after it are looked at again: E4 B8
      // followed by "x" gives two replacements and then the "x".
      ++i;
    } else {
      out.push_back(static_cast<char32_t>(code));
      i = next;
    }
  }
  return out;
}

void appendUtf8(std::string& out, char32_t code) {
  std::uint8_t buffer[U8_MAX_LENGTH];
  std::int32_t length = 0;
  // Writes without a range check, so code has to be a Unicode code point, at most U+10FFFF; the
  // buffer then has room for it.
  U8_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(code));
  out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

std::string terminalText(std::string_view text, bool keepLineBreaks) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : decodeLossy(text)) {
    const bool lineBreak = c == U'\n' || c == U'\t';
    appendUtf8(out, isControl(c) && !(keepLineBreaks && lineBreak) ? U'\uFFFD' : c);
  }
  return out;
}

std::string xmlText(const std::u32string& text) {
  std::string out;
  for (const char32_t c : text) {
    switch (c) {
      case U'&': out += "&amp;"; break;
      case U'<': out += "&lt;"; break;
      case U'>': out += "&gt;"; break;
      case U'"': out += "&quot;"; break;
      case U'\'': out += "&apos;"; break;
      default:
        appendUtf8(out, (isControl(c) && c != U'\t' && c < 0x80) || c == 0xFFFE || c == 0xFFFF
                            ? U'\uFFFD'
                            : c);
    }
  }
  return out;
}

std::string xmlText(std::string_view text) { return xmlText(decodeLossy(text)); }

}  // namespace tessary::cli
