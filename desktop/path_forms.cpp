/*
 * Turns file URLs into strings that can be compared: a key equal for canonically equivalent
 * spellings, and a path with its links resolved. Both start from url.standardizedPath(); the key
 * then goes through ICU's form C normalizer, while canonicalPath asks the file system. The
 * buffered key skips both steps for plain ASCII file paths by decoding the URL into the caller's
 * buffer, and otherwise stores the freshly made key there.
 */
#include "desktop/path_forms.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/utf8.h"

namespace tessary {
namespace {

bool isASCII(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Whether a path is already in standardized form: absolute, the root or without a final
// "/", and no empty, "." or ".." segment.
bool isStandardPath(std::string_view path) {
  if (!path.starts_with('/')) return false;
  if (path.size() == 1) return true;
  std::size_t start = 1;
  // A start equal to the size still counts as one more, empty segment, which is how a final "/" is
  // refused: in "/a/" start goes from 1 to 3, and the segment at 3 is empty.
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, slash - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = slash + 1;
  }
  return true;
}

}  // namespace

std::string_view filePathOf(const URL& url, std::string& buffer) {
  // A file URL holds "file://" and its percent-encoded path, nothing after.
  constexpr std::size_t kPrefixSize = std::string_view("file://").size();
  const std::string_view encoded = std::string_view(url.absoluteString()).substr(kPrefixSize);
  buffer.clear();
  appendPercentDecoded(buffer, encoded);
  if (buffer.size() > 1 && buffer.back() == '/') buffer.pop_back();
  return buffer;
}

std::string_view standardizedPathKey(const URL& url, std::string& buffer) {
  if (url.isFileURL()) {
    const std::string_view path = filePathOf(url, buffer);
    // Both tests are needed: the first means that standardizing would change nothing, the second
    // that normalizing would not.
    if (isStandardPath(path) && isASCII(path)) return path;
  }
  buffer = standardizedPathKey(url);
  return buffer;
}

std::string canonicalEquivalenceKey(std::string_view text) {
  // ASCII is already in form C; almost every path takes this way.
  if (isASCII(text) || text.size() > static_cast<std::size_t>(INT32_MAX) ||
      !isValidUtf8(text)) {
    // ICU takes lengths as int32_t, and it would turn malformed bytes into replacement characters,
    // so that "\xFF" and "\xFE" got the same key.
    return std::string(text);
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  const icu::StringPiece piece(text.data(), static_cast<int32_t>(text.size()));
  if (nfc->isNormalizedUTF8(piece, status) && U_SUCCESS(status)) return std::string(text);
  // ICU functions do nothing when handed a failed status, so an error from the check above must
  // not carry over.
  status = U_ZERO_ERROR;
  std::string normalized;
  icu::StringByteSink<std::string> sink(&normalized, static_cast<int32_t>(text.size()));
  nfc->normalizeUTF8(0, piece, sink, nullptr, status);
  if (U_FAILURE(status)) return std::string(text);
  return normalized;
}

std::string standardizedPathKey(const URL& url) {
  std::string path = url.standardizedPath();
  // An ASCII path is its own key: kept, not copied.
  if (isASCII(path)) return path;
  return canonicalEquivalenceKey(path);
}

std::string canonicalPath(const URL& url) {
  const std::string standardized = url.standardizedPath();
  // A relative path would be resolved against the working directory, and a zero byte would cut the
  // path short in the system calls.
  if (!standardized.starts_with('/') || standardized.find('\0') != std::string::npos) {
    return standardized;
  }
  std::error_code error;
  const std::filesystem::path resolved =
      std::filesystem::weakly_canonical(std::filesystem::path(standardized), error);
  if (error) return standardized;
  std::string out = resolved.string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace tessary
