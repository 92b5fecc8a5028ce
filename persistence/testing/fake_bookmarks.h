// A scriptable FileBookmarking for tests. By default a bookmark is the URL's text and
// resolves back to the same URL, not stale. A test can make creation fail with an errno (for
// every URL or for one), make an item resolve elsewhere (moved), make resolution fail, set
// the stale flag, and read which URLs access was started and stopped for. One thread at a
// time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "persistence/file_bookmarks.h"

namespace tessary {

class FakeBookmarks final : public FileBookmarking {
 public:
  static constexpr std::string_view kPrefix = "fake-bookmark:";

  // The bytes createBookmark gives for url.
  static Bytes bookmarkOf(const URL& url) {
    std::string text(kPrefix);
    text += url.absoluteString();
    return Bytes(text.begin(), text.end());
  }

  Bytes createBookmark(const URL& url) override {
    ++createCalls;
    if (const auto it = creationErrors.find(url); it != creationErrors.end()) {
      throw std::system_error(it->second, std::generic_category());
    }
    if (creationError) throw std::system_error(*creationError, std::generic_category());
    return bookmarkOf(url);
  }

  std::optional<ResolvedBookmark> resolveBookmark(const Bytes& bookmark) override {
    ++resolveCalls;
    if (failResolution) return std::nullopt;
    const std::string text(bookmark.begin(), bookmark.end());
    if (!text.starts_with(kPrefix)) return std::nullopt;
    std::optional<URL> url = URL::parse(std::string_view(text).substr(kPrefix.size()));
    if (!url || unresolvable.contains(*url)) return std::nullopt;
    if (const auto it = movedTo.find(*url); it != movedTo.end()) return ResolvedBookmark{it->second, true};
    if (resolveTo) return ResolvedBookmark{*resolveTo, stale};
    return ResolvedBookmark{*url, stale};
  }

  void startAccessing(const URL& url) override { started.push_back(url); }
  void stopAccessing(const URL& url) override { stopped.push_back(url); }

  // Scripting.
  std::optional<int> creationError;             // every creation throws this errno
  std::unordered_map<URL, int> creationErrors;  // creation for one URL throws this errno
  bool failResolution = false;                  // every resolution fails
  std::unordered_set<URL> unresolvable;         // bookmarks of these URLs fail to resolve
  std::unordered_map<URL, URL> movedTo;         // the item of a URL now lives here (stale)
  std::optional<URL> resolveTo;                 // every other bookmark resolves here
  bool stale = false;                           // the stale flag of an unmoved resolution

  // Observations.
  int createCalls = 0;
  int resolveCalls = 0;
  std::vector<URL> started;
  std::vector<URL> stopped;
};

}  // namespace tessary
