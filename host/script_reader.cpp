// The strict reader of the protocol's scripts. It walks the text once with a cursor, matching
// the fixed pieces of desktop/finder_script_protocol.h exactly and reading the literals
// between them; any mismatch makes the whole text invalid.
#include "host/script_reader.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <optional>

#include "desktop/finder_desktop_error.h"
#include "desktop/finder_script_protocol.h"

namespace tessary::host {
namespace {

namespace text = script_text;

[[noreturn]] void invalid() {
  throw FinderDesktopError::of(FinderDesktopError::Kind::invalidScript);
}

// The protocol writes coordinates with 15 significant digits, which rounds the doubles at the
// top of the range up past the largest one: DBL_MAX is written "1.79769313486232e+308".
constexpr long double kLargestWrittenCoordinate = 1.79769313486232e+308L;

// A finite decimal number, as readDecimalNumber reads it; and a decimal text above the range
// of double by no more than that rounding, as the largest double of its sign. Anything else
// (other notations, padding, a greater or smaller text) gives nothing.
std::optional<double> readCoordinate(std::string_view text) {
  if (const std::optional<double> value = readDecimalNumber(text)) return value;
  const std::size_t first = text.starts_with('-') ? 1 : 0;
  if (first >= text.size() || !(text[first] == '.' || (text[first] >= '0' && text[first] <= '9'))) {
    return std::nullopt;
  }
  long double wide = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), wide,
                                      std::chars_format::general);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  const long double magnitude = std::fabs(wide);
  if (!(magnitude > DBL_MAX && magnitude <= kLargestWrittenCoordinate)) return std::nullopt;
  return std::signbit(wide) ? -DBL_MAX : DBL_MAX;
}

class Cursor {
 public:
  explicit Cursor(std::string_view source) : source_(source) {}

  std::string_view rest() const { return source_.substr(position_); }

  void expect(std::string_view piece) {
    if (!rest().starts_with(piece)) invalid();
    position_ += piece.size();
  }

  // Whether what is left is exactly separator + tail: the end of the item list.
  bool atTail(std::string_view tail) const {
    const std::string_view left = rest();
    return left.size() == text::kItemSeparator.size() + tail.size() &&
           left.starts_with(text::kItemSeparator) &&
           left.substr(text::kItemSeparator.size()) == tail;
  }

  // A byte of a string literal that is neither a control, nor a quote, nor a backslash.
  static bool standsForItself(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte != 0x7F && c != '"' && c != '\\';
  }

  // `(POSIX file "<escaped>" as alias)`, giving the path with its escapes undone. The
  // literal is measured first, so that the path is made with one allocation.
  std::string aliasPath() {
    expect(text::kAliasOpen);
    const std::size_t start = position_;
    std::size_t length = 0;
    while (true) {
      // The run of bytes that stand for themselves, in one piece.
      const std::size_t run = position_;
      while (position_ < source_.size() && standsForItself(source_[position_])) ++position_;
      length += position_ - run;
      if (position_ >= source_.size()) invalid();
      const char c = source_[position_];
      if (c == '"') break;
      if (c != '\\' || position_ + 1 >= source_.size()) invalid();
      const char escaped = source_[position_ + 1];
      if (escaped != '\\' && escaped != '"') invalid();
      ++length;
      position_ += 2;
    }
    const std::string_view literal = source_.substr(start, position_ - start);
    std::string path;
    if (length == literal.size()) {
      path.assign(literal);
    } else {
      path.reserve(length);
      for (std::size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] == '\\') ++i;
        path.push_back(literal[i]);
      }
    }
    expect(text::kAliasClose);
    return path;
  }

  // A coordinate (see readCoordinate) running up to the next line feed.
  double number() {
    const std::string_view left = rest();
    const std::size_t end = left.find('\n');
    if (end == std::string_view::npos) invalid();
    const std::optional<double> value = readCoordinate(left.substr(0, end));
    if (!value) invalid();
    position_ += end;
    return *value;
  }

 private:
  std::string_view source_;
  std::size_t position_ = 0;
};

PositionQueryRequest readPositionQuery(Cursor& cursor) {
  PositionQueryRequest request;
  request.paths.reserve(cursor.rest().size() /
                        (text::kQueryItemOpen.size() + text::kQueryItemClose.size()));
  while (true) {
    cursor.expect(text::kQueryItemOpen);
    request.paths.push_back(cursor.aliasPath());
    cursor.expect(text::kQueryItemClose);
    if (cursor.atTail(text::kQueryTail)) return request;
    cursor.expect(text::kItemSeparator);
  }
}

PlacementRequest readPlacement(Cursor& cursor) {
  PlacementRequest request;
  request.placements.reserve(cursor.rest().size() /
                             (text::kPlacementItemOpen.size() + text::kPlacementItemX.size() +
                              text::kPlacementItemY.size() + text::kPlacementItemClose.size()));
  while (true) {
    cursor.expect(text::kPlacementItemOpen);
    std::string path = cursor.aliasPath();
    cursor.expect(text::kPlacementItemX);
    const double x = cursor.number();
    cursor.expect(text::kPlacementItemY);
    const double y = cursor.number();
    cursor.expect(text::kPlacementItemClose);
    request.placements.emplace_back(std::move(path), Point{x, y});
    if (cursor.atTail(text::kPlacementTail)) return request;
    cursor.expect(text::kItemSeparator);
  }
}

}  // namespace

ScriptRequest readScript(std::string_view source) {
  if (source == text::kListing) return ListingRequest{};
  Cursor cursor(source);
  if (source.starts_with(text::kQueryHead)) {
    cursor.expect(text::kQueryHead);
    return readPositionQuery(cursor);
  }
  if (source.starts_with(text::kPlacementHead)) {
    cursor.expect(text::kPlacementHead);
    return readPlacement(cursor);
  }
  invalid();
}

}  // namespace tessary::host
