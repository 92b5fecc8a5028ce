// URL values: building file URLs from paths, strict parsing of absolute strings, and the
// path operations the layers use. Plain values; any thread.
//
// A file URL always holds its canonical string: "file://", then the path with every byte
// outside the unreserved characters, the sub-delimiters, ":", "@" and "/" written as an
// upper-case escape. Parsing rewrites a file URL into that form, so the same path gives equal
// URLs whichever spelling it came in (empty host or "localhost", "%7e" or "~").
#include "core/url.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/hex.h"

namespace tessary {
namespace {

constexpr std::string_view kFilePrefix = "file://";

constexpr bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a path needs no standardizing: absolute, and no empty, "." or ".." segment (a
// final "/" aside, which standardizing drops).
bool isStandardPath(std::string_view path) {
  if (!path.starts_with('/')) return false;
  if (path.size() > 1 && path.back() == '/') return false;
  std::size_t start = 1;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, slash - start);
    if ((segment.empty() && path.size() > 1) || segment == "." || segment == "..") return false;
    start = slash + 1;
  }
  return true;
}

bool validRest(std::string_view rest) {
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(rest[i]);
    if (c <= 0x20 || c >= 0x7F) return false;
    if (c == '%') {
      if (i + 2 >= rest.size() || hexDigitValue(rest[i + 1]) < 0 || hexDigitValue(rest[i + 2]) < 0) {
        return false;
      }
      i += 2;
    }
  }
  return true;
}

// Every "%" of text starts a valid escape here (checked by parse).
std::string percentDecode(std::string_view text) {
  std::string out;
  appendPercentDecoded(out, text);
  return out;
}

}  // namespace

void appendPercentEncodedPath(std::string& out, std::string_view path) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (kKeptInFileURLPath[c]) {
      // The run of kept characters that starts here, in one piece.
      std::size_t end = i + 1;
      while (end < path.size() && kKeptInFileURLPath[static_cast<unsigned char>(path[end])]) {
        ++end;
      }
      out.append(path.data() + i, end - i);
      i = end - 1;
    } else {
      out.push_back('%');
      appendHex(out, path.substr(i, 1), HexDigits::upper);
    }
  }
}

void appendPercentDecoded(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // The text up to the next "%" is copied as it is.
    const std::size_t percent = std::min(text.find('%', i), text.size());
    out.append(text.data() + i, percent - i);
    i = percent;
    if (i == text.size()) break;
    if (i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 && hexDigitValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2])));
      i += 3;
    } else {
      out.push_back(text[i]);
      ++i;
    }
  }
}

URL URL::fileURL(std::string_view path, bool isDirectory) {
  std::string absolute;
  absolute.reserve(kFilePrefix.size() + path.size() + 1);
  absolute.append(kFilePrefix);
  appendPercentEncodedPath(absolute, path);
  if (isDirectory && (absolute.size() == kFilePrefix.size() || absolute.back() != '/')) {
    absolute.push_back('/');
  }
  return URL(std::move(absolute), kFilePrefix.size(), {});
}

URL URL::fileURL(std::string_view path) {
  return fileURL(path, !path.empty() && path.back() == '/');
}

std::optional<URL> URL::parse(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  const std::string_view rest = text.substr(colon + 1);
  if (!validRest(rest)) return std::nullopt;
  std::string scheme(text.substr(0, colon));
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (scheme != "file") {
    std::size_t pathStart = colon + 1;
    if (rest.starts_with("//")) {
      const std::size_t slash = rest.find('/', 2);
      pathStart = slash == std::string_view::npos ? text.size() : colon + 1 + slash;
    }
    return URL(std::string(text), pathStart, std::move(scheme));
  }
  if (!rest.starts_with("//")) return std::nullopt;
  const std::size_t slash = rest.find('/', 2);
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = rest.substr(2, slash - 2);
  if (!host.empty() && host != "localhost") return std::nullopt;
  if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  return fileURL(percentDecode(rest.substr(slash)));
}

URL::URL(std::string absolute, std::size_t pathStart, std::string otherScheme)
    : text_(nullptr), hash_(std::hash<std::string>{}(absolute)) {
  auto text = std::make_unique<Text>();
  text->pathStart = pathStart;
  text->absolute = std::move(absolute);
  if (!otherScheme.empty()) {
    text->otherScheme = std::make_unique<const std::string>(std::move(otherScheme));
  }
  text_ = text.release();
}

const std::string& URL::emptyString() {
  static const std::string empty;
  return empty;
}

const std::string& URL::scheme() const {
  static const std::string file = "file";
  if (text_ == nullptr) return emptyString();
  return text_->otherScheme != nullptr ? *text_->otherScheme : file;
}

std::string_view URL::encodedPath() const {
  if (text_ == nullptr) return {};
  const std::string_view rest = std::string_view(text_->absolute).substr(text_->pathStart);
  // The path ends at the first "?" or "#"; each is looked for with one memchr pass.
  return rest.substr(0, std::min(rest.find('?'), rest.find('#')));
}

std::string URL::path() const {
  std::string decoded = percentDecode(encodedPath());
  if (decoded.size() > 1 && decoded.back() == '/') decoded.pop_back();
  return decoded;
}

bool URL::hasDirectoryPath() const {
  const std::string_view encoded = encodedPath();
  return !encoded.empty() && encoded.back() == '/';
}

std::string URL::lastPathComponent() const {
  std::string p = path();
  const std::size_t end = p.find_last_not_of('/');
  if (end == std::string::npos) return p.empty() ? p : "/";
  p.resize(end + 1);
  const std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string URL::standardizedPath() const {
  std::string p = path();
  if (isStandardPath(p)) return p;
  const bool absolute = p.starts_with('/');
  std::vector<std::string_view> segments;
  std::string_view rest(p);
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (!segments.empty() && segments.back() != "..") {
        segments.pop_back();
      } else if (!absolute) {
        segments.push_back(segment);
      }
      continue;
    }
    segments.push_back(segment);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(segments[i]);
  }
  return out;
}

URL URL::standardized() const {
  return fileURL(standardizedPath(), hasDirectoryPath());
}

URL URL::appending(std::string_view component, bool isDirectory) const {
  std::string p = path();
  if (p.empty() || p.back() != '/') p.push_back('/');
  p.append(component);
  return fileURL(p, isDirectory);
}

}  // namespace tessary
