// URL: the value that names a file (or, in principle, anything else) across every layer.
//
// A file URL is "file://" followed by the percent-encoded absolute path; a directory URL's
// path ends with "/". Equality and hashing go by the absolute string, so "/a/b" and "/a/b/"
// are different URLs although their standardized paths are the same. A URL of another
// scheme can be parsed and held; the layers that write URLs into scripts reject it.
//
// A URL is a handle on one immutable text shared by all its copies (reference counted, safe
// to copy and destroy on any thread), together with the hash of that text: copying one
// allocates nothing, and hashing or telling two URLs apart mostly reads only the handles.
// A moved-from URL holds no text: it reads as the empty string, equals only other moved-from
// URLs, and can be assigned again.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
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

  URL(const URL& other) noexcept : text_(other.text_), hash_(other.hash_) { retain(); }
  URL(URL&& other) noexcept : text_(other.text_), hash_(other.hash_) { other.clear(); }
  URL& operator=(const URL& other) noexcept {
    other.retain();
    release();
    text_ = other.text_;
    hash_ = other.hash_;
    return *this;
  }
  URL& operator=(URL&& other) noexcept {
    if (this != &other) {
      release();
      text_ = other.text_;
      hash_ = other.hash_;
      other.clear();
    }
    return *this;
  }
  ~URL() { release(); }

  const std::string& absoluteString() const {
    return text_ != nullptr ? text_->absolute : emptyString();
  }
  const std::string& scheme() const;
  bool isFileURL() const { return text_ != nullptr && text_->otherScheme == nullptr; }
  // std::hash of absoluteString(), worked out once.
  std::size_t hashValue() const noexcept { return hash_; }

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

  friend bool operator==(const URL& a, const URL& b) {
    return a.hash_ == b.hash_ &&
           (a.text_ == b.text_ || a.absoluteString() == b.absoluteString());
  }

 private:
  // The shared text. Only the reference count changes once it is made.
  struct Text {
    mutable std::atomic<std::size_t> references{1};
    std::size_t pathStart = 0;  // offset of the encoded path in absolute
    std::string absolute;
    // The lower-case scheme when it is not "file".
    std::unique_ptr<const std::string> otherScheme;
  };

  // Takes the absolute text; otherScheme is empty for a file URL.
  URL(std::string absolute, std::size_t pathStart, std::string otherScheme);

  static const std::string& emptyString();

  void clear() noexcept {
    text_ = nullptr;
    hash_ = 0;
  }
  void retain() const noexcept {
    if (text_ != nullptr) text_->references.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept {
    if (text_ != nullptr && text_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete text_;
    }
  }

  // The encoded path: from pathStart up to any query or fragment.
  std::string_view encodedPath() const;

  const Text* text_;
  std::size_t hash_;
};

// The bytes a file URL keeps as they are in its path: the RFC 3986 unreserved characters,
// the sub-delimiters, ":", "@" and the separator "/". None of them needs a JSON escape.
inline constexpr std::array<bool, 256> kKeptInFileURLPath = [] {
  std::array<bool, 256> kept{};
  for (char c = 'a'; c <= 'z'; ++c) kept[static_cast<unsigned char>(c)] = true;
  for (char c = 'A'; c <= 'Z'; ++c) kept[static_cast<unsigned char>(c)] = true;
  for (char c = '0'; c <= '9'; ++c) kept[static_cast<unsigned char>(c)] = true;
  for (const char c : std::string_view("-._~/!$&'()*+,;=:@")) {
    kept[static_cast<unsigned char>(c)] = true;
  }
  return kept;
}();

// Appends path as a file URL spells it after "file://": the bytes of kKeptInFileURLPath as
// they are, every other byte as "%XY" with upper-case hex digits.
void appendPercentEncodedPath(std::string& out, std::string_view path);

// Appends text with each "%XY" escape replaced by its byte; a "%" that starts no valid escape
// stays as it is.
void appendPercentDecoded(std::string& out, std::string_view text);

}  // namespace tessary

template <>
struct std::hash<tessary::URL> {
  std::size_t operator()(const tessary::URL& url) const noexcept {
    return url.hashValue();
  }
};
