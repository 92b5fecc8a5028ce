// Hexadecimal text of bytes, digits through ICU. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessary {

enum class HexDigits { lower, upper };

// The value of an ASCII hexadecimal digit of either case (0 to 15), or -1 for any other byte.
int hexDigitValue(char c);

// Appends the two digits of each byte of bytes to out, high digit first.
void appendHex(std::string& out, std::string_view bytes, HexDigits digits);
std::string toHex(std::string_view bytes, HexDigits digits);

// The bytes that hex spells (digits of either case, two per byte); nothing when hex has an
// odd length or a byte that is not a digit.
std::optional<std::string> fromHex(std::string_view hex);

}  // namespace tessary
