/*
 * Turns bytes into hexadecimal text and back, taking digits and their values from ICU. Writing
 * goes through appendHex, and reading through hexDigitValue, whose -1 makes fromHex give up on the
 * whole text.
 */
#include "base/hex.h"

#include <unicode/uchar.h>

namespace tessary {

int hexDigitValue(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // ICU also counts fullwidth letters and other scripts' digits; a byte is ASCII only.
  return byte < 0x80 ? u_digit(byte, 16) : -1;
}

void appendHex(std::string& out, std::string_view bytes, HexDigits digits) {
  out.reserve(out.size() + 2 * bytes.size());
  const auto digit = [digits](int value) {
    const UChar32 lower = u_forDigit(value, 16);
    return static_cast<char>(digits == HexDigits::upper ? u_toupper(lower) : lower);
  };
  for (const char c : bytes) {
    // Unsigned, so that 0xAF splits into 10 and 15; a negative char would shift to a negative
    // digit.
    const auto byte = static_cast<unsigned char>(c);
    out.push_back(digit(byte >> 4));
    out.push_back(digit(byte & 0xF));
  }
}

std::string toHex(std::string_view bytes, HexDigits digits) {
  std::string out;
  appendHex(out, bytes, digits);
  return out;
}

std::optional<std::string> fromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hexDigitValue(hex[i]);
    const int low = hexDigitValue(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // "AF" gives 10 * 16 + 15 = 175, and the largest pair, "FF", gives 255, so the value fits a
    // byte.
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

}  // namespace tessary
