#include "base/utf8.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace tessary {
namespace {

const std::uint8_t* bytesOf(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

constexpr std::size_t kLongestCharacter = 4;

}  // namespace

bool isValidUtf8(std::string_view text) {
  // ICU counts in int32_t: a longer text is checked in pieces, each starting where a
  // character of the one before starts.
  constexpr auto kPiece = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  std::size_t start = 0;
  while (start < text.size()) {
    const std::uint8_t* bytes = bytesOf(text) + start;
    const std::size_t left = text.size() - start;
    const auto length = static_cast<std::int32_t>(std::min(left, kPiece));
    std::int32_t i = 0;
    while (i < length) {
      const std::int32_t lead = i;
      UChar32 c = 0;
      U8_NEXT(bytes, i, length, c);
      if (c >= 0) continue;
      // A character cut by the end of the piece, not of the text, is checked again.
      if (static_cast<std::size_t>(length) < left &&
          static_cast<std::size_t>(length - lead) < kLongestCharacter && lead > 0) {
        i = lead;
        break;
      }
      return false;
    }
    start += static_cast<std::size_t>(i);
  }
  return true;
}

std::string_view utf8Prefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // The character that holds byte limit starts at most three bytes before it.
  const std::size_t base = limit >= kLongestCharacter - 1 ? limit - (kLongestCharacter - 1) : 0;
  auto offset = static_cast<std::int32_t>(limit - base);
  U8_SET_CP_START(bytesOf(text) + base, 0, offset);
  return text.substr(0, base + static_cast<std::size_t>(offset));
}

std::string withInvalidUtf8Replaced(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  constexpr std::size_t kPiece = std::size_t{1} << 30;  // fits ICU's int32_t
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t start = 0;
  while (start < text.size()) {
    // Each piece ends where a character starts.
    const std::string_view piece = utf8Prefix(text.substr(start), kPiece);
    const std::uint8_t* bytes = bytesOf(piece);
    const auto length = static_cast<std::int32_t>(piece.size());
    std::int32_t i = 0;
    while (i < length) {
      const std::int32_t lead = i;
      UChar32 c = 0;
      U8_NEXT(bytes, i, length, c);
      if (c < 0) {
        out += "\xEF\xBF\xBD";
      } else {
        out.append(piece.substr(static_cast<std::size_t>(lead), static_cast<std::size_t>(i - lead)));
      }
    }
    start += piece.size();
  }
  return out;
}

}  // namespace tessary
