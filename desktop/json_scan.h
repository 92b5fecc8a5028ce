// A forward reader of JSON text for the fast paths of the decoders of our own files (the
// date-added record, the simulated desktop's state). It reads only the plain forms that our
// writers produce: strings without escapes and numbers, between the structural characters
// the caller names. For anything else it answers "not this form" (false or nothing), and the
// caller then hands the whole text to the full JSON parser, whose verdict stands. So a value
// this reader gives must be the value the full parser (nlohmann::json) gives for the same
// text; each operation says how it keeps to that. Never reads past the text; a plain value,
// any thread.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace tessary {

class JsonScan {
 public:
  explicit JsonScan(std::string_view text) : text_(text) {}

  // Skips the JSON white space (space, tab, line feed, carriage return), then consumes c if
  // it comes next.
  bool take(char c) {
    skipSpace();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // Whether c comes next (after white space), without consuming it.
  bool peek(char c) {
    skipSpace();
    return at_ < text_.size() && text_[at_] == c;
  }
  // Consumes `"key"` and the ":" after it, or nothing (white space aside) when they do not
  // come next. REQUIRES: key needs no escape.
  bool takeKey(std::string_view key) {
    skipSpace();
    if (text_.size() - at_ < key.size() + 2 || text_[at_] != '"' ||
        text_.substr(at_ + 1, key.size()) != key || text_[at_ + 1 + key.size()] != '"') {
      return false;
    }
    const std::size_t start = at_;
    at_ += key.size() + 2;
    if (take(':')) return true;
    at_ = start;
    return false;
  }
  // Whether only white space is left.
  bool atEnd() {
    skipSpace();
    return at_ == text_.size();
  }

  // A string without any escape, made of well-formed UTF-8 without control characters
  // (what the full parser accepts unchanged): its bytes. Nothing for any other string.
  std::optional<std::string_view> plainString() {
    skipSpace();
    if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
    const std::size_t start = at_ + 1;
    std::size_t i = start;
    while (i < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[i]);
      if (c == '"') {
        at_ = i + 1;
        return text_.substr(start, i - start);
      }
      if (c == '\\' || c < 0x20) return std::nullopt;
      if (c < 0x80) {
        ++i;
        continue;
      }
      const std::size_t length = utf8SequenceLength(i);
      if (length == 0) return std::nullopt;
      i += length;
    }
    return std::nullopt;
  }

  // A number, as the full parser's get<double>() gives it: an integer token that fits 64 bits
  // (unsigned, or signed when negative) converted from that integer, any other number read
  // as a double (correctly rounded, as strtod does). Nothing for a number out of the range
  // of a double.
  std::optional<double> number() {
    const std::optional<Token> token = numberToken();
    if (!token) return std::nullopt;
    if (token->isInteger) {
      if (token->text.front() != '-') {
        std::uint64_t value = 0;
        if (parsedWhole(token->text, value)) return static_cast<double>(value);
      } else {
        std::int64_t value = 0;
        if (parsedWhole(token->text, value)) return static_cast<double>(value);
      }
    }
    double value = 0;
    if (!parsedWhole(token->text, value)) return std::nullopt;
    return value;
  }
  // An integer token without a sign that fits 64 bits: what the full parser keeps as an
  // unsigned number.
  std::optional<std::uint64_t> unsignedInteger() {
    const std::optional<Token> token = numberToken();
    std::uint64_t value = 0;
    if (!token || !token->isInteger || token->text.front() == '-' ||
        !parsedWhole(token->text, value)) {
      return std::nullopt;
    }
    return value;
  }
  // An integer token that fits a signed 64-bit integer (the full parser's integer, signed or
  // unsigned, that get<std::int64_t>() gives unchanged).
  std::optional<std::int64_t> signedInteger() {
    const std::optional<Token> token = numberToken();
    std::int64_t value = 0;
    if (!token || !token->isInteger || !parsedWhole(token->text, value)) return std::nullopt;
    return value;
  }

 private:
  struct Token {
    std::string_view text;
    bool isInteger = true;  // no fraction, no exponent
  };

  void skipSpace() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++at_;
    }
  }

  bool isDigitAt(std::size_t i) const {
    return i < text_.size() && text_[i] >= '0' && text_[i] <= '9';
  }
  std::size_t digitsFrom(std::size_t i) const {
    while (isDigitAt(i)) ++i;
    return i;
  }

  // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
  std::optional<Token> numberToken() {
    skipSpace();
    std::size_t i = at_;
    if (i < text_.size() && text_[i] == '-') ++i;
    if (!isDigitAt(i)) return std::nullopt;
    i = text_[i] == '0' ? i + 1 : digitsFrom(i);
    Token token;
    if (i < text_.size() && text_[i] == '.') {
      if (!isDigitAt(i + 1)) return std::nullopt;
      i = digitsFrom(i + 1);
      token.isInteger = false;
    }
    if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
      ++i;
      if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
      if (!isDigitAt(i)) return std::nullopt;
      i = digitsFrom(i);
      token.isInteger = false;
    }
    token.text = text_.substr(at_, i - at_);
    at_ = i;
    return token;
  }

  template <typename Number>
  static bool parsedWhole(std::string_view text, Number& value) {
    const char* end = text.data() + text.size();
    std::from_chars_result result{};
    if constexpr (std::is_floating_point_v<Number>) {
      result = std::from_chars(text.data(), end, value, std::chars_format::general);
    } else {
      result = std::from_chars(text.data(), end, value);
    }
    return result.ec == std::errc() && result.ptr == end;
  }

  // The length of the well-formed UTF-8 sequence that starts at i (a byte >= 0x80), or 0.
  std::size_t utf8SequenceLength(std::size_t i) const {
    const auto byte = [&](std::size_t k) -> unsigned {
      return i + k < text_.size() ? static_cast<unsigned char>(text_[i + k]) : 0;
    };
    const auto inRange = [](unsigned c, unsigned low, unsigned high) {
      return c >= low && c <= high;
    };
    const unsigned lead = byte(0);
    if (inRange(lead, 0xC2, 0xDF)) return inRange(byte(1), 0x80, 0xBF) ? 2 : 0;
    if (inRange(lead, 0xE0, 0xEF)) {
      const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
      const unsigned high = lead == 0xED ? 0x9F : 0xBF;
      return inRange(byte(1), low, high) && inRange(byte(2), 0x80, 0xBF) ? 3 : 0;
    }
    if (inRange(lead, 0xF0, 0xF4)) {
      const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
      const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
      return inRange(byte(1), low, high) && inRange(byte(2), 0x80, 0xBF) &&
                     inRange(byte(3), 0x80, 0xBF)
                 ? 4
                 : 0;
    }
    return 0;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace tessary
