// URL: the value that names a file (or, in principle, anything else) across every layer.
//
// A file URL is "file://" followed by the percent-encoded absolute path; a directory URL's
// path ends with "/". Equality and hashing go by the absolute string, so "/a/b" and "/a/b/"
// are different URLs although their standardized paths are the same. A URL of another
// scheme can be parsed and held; the layers that write URLs into scripts reject it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessary {

class URL {
 public:
  // A file URL for an absolute path. The path is kept as given (bytes, UTF-8 by convention);
  // isDirectory adds a final "/" when the path has none.
  // REQUIRES: path starts with "/".
  static URL fileURL(std::string_view path, bool isDirectory);
  // The same, a directory exactly when the path ends with "/".
  static URL fileURL(std::string_view path);

  // Parses an absolute string strictly: a scheme (RFC 3986), ":", and a rest made only of
  // printable ASCII with well-formed percent escapes. A "file" URL must be "file://" with an
  // empty or "localhost" host and a path starting with "/", without query or fragment; it
  // comes back in the form fileURL gives its decoded path, so spellings of one path are equal.
  // Returns nothing for anything else.
  static std::optional<URL> parse(std::string_view absoluteString);

  const std::string& absoluteString() const { return absolute_; }
  const std::string& scheme() const { return scheme_; }
  bool isFileURL() const { return scheme_ == "file"; }

  // The decoded path, without the final "/" of a directory URL (the root stays "/"). For
  // another scheme, what follows the authority up to any query or fragment.
  std::string path() const;
  // Whether the path ends with "/".
  bool hasDirectoryPath() const;
  // The last component of path(), final "/"s ignored; "/" for the root, "" for an empty path.
  std::string lastPathComponent() const;
  // path() with "." and ".." segments resolved lexically, repeated "/" folded and no final
  // "/" (the root stays "/"). Symbolic links are not resolved.
  std::string standardizedPath() const;
  // A file URL for standardizedPath(), keeping whether this one names a directory.
  URL standardized() const;
  // This URL's path with one more component; a directory URL when isDirectory.
  URL appending(std::string_view component, bool isDirectory) const;

  friend bool operator==(const URL& a, const URL& b) { return a.absolute_ == b.absolute_; }

 private:
  URL(std::string scheme, std::string absolute, std::size_t pathStart)
      : scheme_(std::move(scheme)), absolute_(std::move(absolute)), pathStart_(pathStart) {}

  // The encoded path: from pathStart_ up to any query or fragment.
  std::string_view encodedPath() const;

  std::string scheme_;
  std::string absolute_;
  std::size_t pathStart_ = 0;  // offset of the encoded path in absolute_
};

}  // namespace tessary

template <>
struct std::hash<tessary::URL> {
  std::size_t operator()(const tessary::URL& url) const noexcept {
    return std::hash<std::string>{}(url.absoluteString());
  }
};
