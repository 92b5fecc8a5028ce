// Standard base64 (RFC 4648, the "+/" alphabet with "=" padding), as the preferences file and
// the layout snapshot keep bytes in text. Decoding is strict: only the canonical encoding of
// some bytes is accepted. Pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "persistence/preferences_domain.h"

namespace tessary {

// The canonical encoding: no line breaks, padded to a multiple of four characters.
std::string base64Encode(const Bytes& bytes);

// The bytes of a canonical encoding; nothing for a length that is not a multiple of four, a
// character outside the alphabet, padding anywhere but at the end or more than two "=",
// and non-zero bits in the last character before the padding.
std::optional<Bytes> base64Decode(std::string_view text);

}  // namespace tessary
