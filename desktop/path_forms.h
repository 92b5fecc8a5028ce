// The two path forms by which the inventory compares file URLs, and the comparison key that
// makes a name written with composed letters equal the same name written decomposed.
//
//   standardized path: URL::standardizedPath (dot segments removed, no final "/"), symbolic
//                      links left as they are;
//   canonical path:    the standardized path with the symbolic links of its existing part
//                      resolved.
//
// Two paths are the same when their keys are equal. Pure functions apart from the file-system
// look-ups of canonicalPath; safe on any thread (the ICU normalizer is a process-wide
// immutable instance).
#pragma once

#include <string>
#include <string_view>

#include "core/url.h"

namespace tessary {

// The text in Unicode normalization form C, so that canonically equivalent texts have the
// same key. Text that is not valid UTF-8 is its own key (bytes unchanged): it is never
// mistaken for another text.
std::string canonicalEquivalenceKey(std::string_view text);

// The key of url.standardizedPath().
std::string standardizedPathKey(const URL& url);

// The same key, made in buffer (its old contents dropped) and valid until buffer changes; for
// the file URLs that the inventory lists (a plain absolute path) without allocating once the
// buffer is large enough.
std::string_view standardizedPathKey(const URL& url, std::string& buffer);

// url.path() of a file URL, decoded into buffer (its old contents dropped); the view is valid
// until buffer changes. REQUIRES: url.isFileURL().
std::string_view filePathOf(const URL& url, std::string& buffer);

// url.standardizedPath() with symbolic links resolved as far as the path exists; what does
// not exist (or cannot be resolved: a loop, no permission) is kept as written. Never throws
// a file-system error.
std::string canonicalPath(const URL& url);

}  // namespace tessary
