// The texts of the listing, position query and placement scripts and the readers of their
// results. Every function is pure and may be called from any thread; the builders grow one
// output string and the readers walk their input once, so both are linear in the size of
// the text.
#include "desktop/finder_script_protocol.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "base/hex.h"

namespace tessary {
namespace {

FinderDesktopError failure(FinderDesktopError::Kind kind) { return FinderDesktopError::of(kind); }

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Appends the path escaped for an AppleScript string literal. Doubling every backslash first
// and then escaping every quote, as two passes over the text, gives the same result as this
// single pass: a quote never turns into a backslash that the first pass would double.
void appendEscaped(std::string& out, std::string_view path) {
  // The text between two characters that need an escape, in one piece.
  std::size_t start = 0;
  while (true) {
    std::size_t special = start;
    while (special < path.size() && path[special] != '\\' && path[special] != '"') ++special;
    out.append(path.substr(start, special - start));
    if (special == path.size()) return;
    out.push_back('\\');
    out.push_back(path[special]);
    start = special + 1;
  }
}

// The bytes that go into a literal as they are: neither a control, nor a quote, nor a
// backslash, nor the "%" that may start an escape of the encoded path.
constexpr auto kCopiedAsIs = [] {
  std::array<bool, 256> copied{};
  for (std::size_t c = 0; c < copied.size(); ++c) {
    copied[c] = c >= 0x20 && c != 0x7F && c != '"' && c != '\\' && c != '%';
  }
  return copied;
}();

// Appends the decoded form of a percent-encoded path escaped for a string literal, as
// appendEscaped(out, decoded) would; throws invalidFileURL at a control character. An
// escape that is not two hex digits stands for itself, as URL::path() reads it.
void appendDecodedEscaped(std::string& out, std::string_view encoded) {
  std::size_t i = 0;
  while (i < encoded.size()) {
    // The run of bytes that are copied as they are, in one piece.
    std::size_t end = i;
    while (end < encoded.size() && kCopiedAsIs[static_cast<unsigned char>(encoded[end])]) ++end;
    out.append(encoded.data() + i, end - i);
    i = end;
    if (i == encoded.size()) return;
    char c = encoded[i];
    ++i;
    if (c == '%' && i + 1 < encoded.size() && hexDigitValue(encoded[i]) >= 0 &&
        hexDigitValue(encoded[i + 1]) >= 0) {
      c = static_cast<char>(hexDigitValue(encoded[i]) * 16 + hexDigitValue(encoded[i + 1]));
      i += 2;
    }
    // Controls are single bytes in UTF-8 and never part of a longer sequence, so testing the
    // bytes tests the scalars.
    if (isControl(static_cast<unsigned char>(c))) {
      throw failure(FinderDesktopError::Kind::invalidFileURL);
    }
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
}

// Whether the encoded path ends with an escape of "/", which a file URL never writes.
bool endsWithEscapedSlash(std::string_view encoded) {
  const std::size_t n = encoded.size();
  return n >= 3 && encoded[n - 3] == '%' && encoded[n - 2] == '2' &&
         (encoded[n - 1] == 'F' || encoded[n - 1] == 'f');
}

// The literal of url.path(), decoded straight from the URL's text into out: the encoded path
// follows "file://" up to any query or fragment, and path() leaves out the final "/" of a
// directory.
void appendAliasLiteral(std::string& out, const URL& url) {
  if (!url.isFileURL()) throw failure(FinderDesktopError::Kind::invalidFileURL);
  constexpr std::string_view kFilePrefix = "file://";
  std::string_view encoded(url.absoluteString());
  if (!encoded.starts_with(kFilePrefix)) throw failure(FinderDesktopError::Kind::invalidFileURL);
  encoded.remove_prefix(kFilePrefix.size());
  encoded = encoded.substr(0, std::min(encoded.find('?'), encoded.find('#')));
  out.append(script_text::kAliasOpen);
  if (endsWithEscapedSlash(encoded)) {
    // Left to path(), which drops a final "/" however it was written.
    const std::string path = url.path();
    for (const char c : path) {
      if (isControl(static_cast<unsigned char>(c))) {
        throw failure(FinderDesktopError::Kind::invalidFileURL);
      }
    }
    appendEscaped(out, path);
  } else {
    if (encoded.size() > 1 && encoded.back() == '/') encoded.remove_suffix(1);
    appendDecodedEscaped(out, encoded);
  }
  out.append(script_text::kAliasClose);
}

void appendCoordinate(std::string& out, double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::general, 15);
  out.append(buffer, result.ptr);
}

void appendPlacementStatement(std::string& out, const DesktopPlacement& placement) {
  if (!std::isfinite(placement.position.x) || !std::isfinite(placement.position.y)) {
    throw failure(FinderDesktopError::Kind::invalidPosition);
  }
  out.append(script_text::kPlacementItemOpen);
  appendAliasLiteral(out, placement.url);
  out.append(script_text::kPlacementItemX);
  appendCoordinate(out, placement.position.x);
  out.append(script_text::kPlacementItemY);
  appendCoordinate(out, placement.position.y);
  out.append(script_text::kPlacementItemClose);
}

// Room for a script of items built from these URLs: their fixed text and their paths (the
// encoded form is at least as long as the path; only escapes can make the text longer).
std::size_t estimatedSize(std::size_t fixedPerItem, std::size_t count,
                          const auto& urlOf) {
  std::size_t size = 512 + count * fixedPerItem;
  for (std::size_t i = 0; i < count; ++i) size += urlOf(i).absoluteString().size();
  return size;
}

// Calls visit(piece) for each piece of text between separators, empty ones included.
template <typename Visit>
void forEachPiece(std::string_view text, char separator, Visit&& visit) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      visit(text.substr(start));
      return;
    }
    visit(text.substr(start, end - start));
    start = end + 1;
  }
}

// The point of one piece of the position query result: exactly two readable numbers among
// its non-empty comma-separated sub-pieces.
std::optional<Point> readPositionPiece(std::string_view piece) {
  double numbers[2] = {0, 0};
  int count = 0;
  forEachPiece(piece, script_text::kCoordinateSeparator, [&](std::string_view sub) {
    if (sub.empty()) return;
    const std::optional<double> number = readDecimalNumber(sub);
    if (!number) return;
    if (count < 2) numbers[count] = *number;
    ++count;
  });
  if (count != 2) return std::nullopt;
  return Point{numbers[0], numbers[1]};
}

}  // namespace

std::optional<double> readDecimalNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // from_chars also reads "inf", "infinity" and "nan" in any case; the usual notation starts
  // with a digit or a decimal point after an optional minus sign.
  const std::size_t first = text.front() == '-' ? 1 : 0;
  if (first >= text.size()) return std::nullopt;
  const char lead = text[first];
  if (!(lead == '.' || (lead >= '0' && lead <= '9'))) return std::nullopt;
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::general);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::string aliasLiteral(const URL& url) {
  std::string out;
  appendAliasLiteral(out, url);
  return out;
}

bool isScriptablePath(const URL& url) {
  try {
    std::string scratch;
    appendAliasLiteral(scratch, url);
    return true;
  } catch (const FinderDesktopError&) {
    return false;
  }
}

std::string coordinateText(double value) {
  std::string out;
  appendCoordinate(out, value);
  return out;
}

std::string placementStatement(const DesktopPlacement& placement) {
  std::string out;
  appendPlacementStatement(out, placement);
  return out;
}

const std::string& listingScript() {
  static const std::string text(script_text::kListing);
  return text;
}

std::vector<URL> readListingResult(std::string_view result) {
  std::vector<URL> urls;
  forEachPiece(result, script_text::kResultSeparator, [&](std::string_view piece) {
    if (!piece.starts_with('/')) return;
    urls.push_back(URL::fileURL(piece));
  });
  return urls;
}

std::string positionQueryScript(const std::vector<URL>& urls) {
  std::string out;
  out.reserve(script_text::kQueryHead.size() + script_text::kQueryTail.size() +
              estimatedSize(script_text::kQueryItemOpen.size() + script_text::kAliasOpen.size() +
                                script_text::kAliasClose.size() +
                                script_text::kQueryItemClose.size() + 1,
                            urls.size(), [&](std::size_t i) -> const URL& { return urls[i]; }));
  out.append(script_text::kQueryHead);
  for (std::size_t i = 0; i < urls.size(); ++i) {
    if (i > 0) out.append(script_text::kItemSeparator);
    out.append(script_text::kQueryItemOpen);
    appendAliasLiteral(out, urls[i]);
    out.append(script_text::kQueryItemClose);
  }
  out.append(script_text::kItemSeparator);
  out.append(script_text::kQueryTail);
  return out;
}

PositionMap readPositionQueryResult(std::string_view result, const std::vector<URL>& urls) {
  const std::size_t pieces =
      1 + static_cast<std::size_t>(
              std::count(result.begin(), result.end(), script_text::kResultSeparator));
  if (pieces != urls.size()) throw failure(FinderDesktopError::Kind::invalidDesktopState);
  std::vector<std::optional<Point>> points;
  points.reserve(urls.size());
  forEachPiece(result, script_text::kResultSeparator,
               [&](std::string_view piece) { points.push_back(readPositionPiece(piece)); });
  // The map links each entry in front of those before it, and frees them in that order: filled
  // from the last URL to the first, its entries are freed in the order of urls, which walks
  // the URLs' texts forwards. The first entry put in for a URL stays: the last of its pieces.
  PositionMap positions;
  positions.reserve(urls.size());
  for (std::size_t i = urls.size(); i-- > 0;) {
    if (points[i]) positions.try_emplace(urls[i], *points[i]);
  }
  return positions;
}

std::string placementScript(const std::vector<DesktopPlacement>& placements) {
  std::string out;
  out.reserve(script_text::kPlacementHead.size() + script_text::kPlacementTail.size() +
              estimatedSize(script_text::kPlacementItemOpen.size() +
                                script_text::kAliasOpen.size() + script_text::kAliasClose.size() +
                                script_text::kPlacementItemX.size() +
                                script_text::kPlacementItemY.size() +
                                script_text::kPlacementItemClose.size() + 2 * 24 + 1,
                            placements.size(),
                            [&](std::size_t i) -> const URL& { return placements[i].url; }));
  out.append(script_text::kPlacementHead);
  for (std::size_t i = 0; i < placements.size(); ++i) {
    if (i > 0) out.append(script_text::kItemSeparator);
    appendPlacementStatement(out, placements[i]);
  }
  out.append(script_text::kItemSeparator);
  out.append(script_text::kPlacementTail);
  return out;
}

}  // namespace tessary
