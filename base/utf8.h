// UTF-8 checks through ICU. Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary {

// Whether text is well-formed UTF-8: no stray continuation byte, no overlong form, no
// surrogate, nothing beyond U+10FFFF, no sequence cut short.
bool isValidUtf8(std::string_view text);

// The longest prefix of text of at most limit bytes that does not end inside a character
// (of well-formed UTF-8; other bytes count as characters of their own).
std::string_view utf8Prefix(std::string_view text, std::size_t limit);

// text with each ill-formed sequence (as U8_NEXT reads it) replaced by U+FFFD; well-formed
// text unchanged. For texts that must be UTF-8, such as a D-Bus string.
std::string withInvalidUtf8Replaced(std::string_view text);

}  // namespace tessary
