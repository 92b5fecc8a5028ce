// Fuzzes URL parsing and the file-URL round trip. URLs are read back from the preferences
// file and from the desktop host's answers, so parse sees outside text.
//
// Checks: a parsed file URL parses again to itself from its absolute string; a path made
// into a file URL parses back to the same URL and path; the path operations never fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/url.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void exercise(const tessary::URL& url) {
  (void)url.path();
  (void)url.lastPathComponent();
  (void)url.standardizedPath();
  (void)url.hasDirectoryPath();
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
