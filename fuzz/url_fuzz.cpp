// Fuzzes URL parsing and the file-URL round trip. URLs are read back from the preferences
// file and from the desktop host's answers, so parse sees outside text.
//
// Checks: a parsed file URL parses again to itself from its absolute string; a path made
// into a file URL parses back to the same URL and path; the path operations never fail; the
// alias literal that scripts write for a URL, read from its encoded text, names exactly its
// decoded path; copies of a URL are equal to it and hash alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/url.h"
#include "desktop/finder_desktop_error.h"
#include "desktop/finder_script_protocol.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// The literal of url's path, escaped by the plain rule; nothing for a path with a control.
std::optional<std::string> expectedLiteral(const tessary::URL& url) {
  std::string out(tessary::script_text::kAliasOpen);
  for (const char c : url.path()) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return std::nullopt;
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out.append(tessary::script_text::kAliasClose);
}

void exercise(const tessary::URL& url) {
  (void)url.path();
  (void)url.lastPathComponent();
  (void)url.standardizedPath();
  (void)url.hasDirectoryPath();
  const tessary::URL copy = url;
  require(copy == url && std::hash<tessary::URL>{}(copy) == std::hash<tessary::URL>{}(url));
  if (!url.isFileURL()) return;
  const std::optional<std::string> expected = expectedLiteral(url);
  try {
    const std::string literal = tessary::aliasLiteral(url);
    require(expected.has_value() && literal == *expected);
  } catch (const tessary::FinderDesktopError& error) {
    require(!expected.has_value() &&
            error.kind == tessary::FinderDesktopError::Kind::invalidFileURL);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const std::optional<tessary::URL> url = tessary::URL::parse(text)) {
    exercise(*url);
    if (url->isFileURL()) {
      const std::optional<tessary::URL> again = tessary::URL::parse(url->absoluteString());
      require(again.has_value() && *again == *url);
      const tessary::URL standardized = url->standardized();
      require(tessary::URL::parse(standardized.absoluteString()) == standardized);
      exercise(url->appending("x", false));
    }
  }

  if (!text.empty() && text.front() == '/') {
    const tessary::URL url = tessary::URL::fileURL(text);
    const std::optional<tessary::URL> parsed = tessary::URL::parse(url.absoluteString());
    require(parsed.has_value() && *parsed == url);
    std::string expectedPath(text);
    if (expectedPath.size() > 1 && expectedPath.back() == '/') expectedPath.pop_back();
    require(parsed->path() == expectedPath);
    exercise(*parsed);
  }
  return 0;
}
