// Text from outside (file names, paths, messages that quote them) made safe for where it is
// shown: a terminal, an XML document. Bytes that are not UTF-8 become U+FFFD, and so do the
// characters that would act instead of being shown (terminal controls) or that XML cannot
// hold. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace tessary::cli {

// The code points of text; a byte that does not start a well-formed UTF-8 sequence (or a
// surrogate, an overlong or out-of-range form) becomes U+FFFD.
std::u32string decodeLossy(std::string_view text);
void appendUtf8(std::string& out, char32_t code);

// For a terminal: C0 and C1 controls and DEL become U+FFFD, except "\n" and "\t" when
// keepLineBreaks.
std::string terminalText(std::string_view text, bool keepLineBreaks = true);

// For XML character data and attribute values: & < > " ' as entities; controls, U+FFFE and
// U+FFFF as U+FFFD.
std::string xmlText(std::string_view text);
std::string xmlText(const std::u32string& text);

}  // namespace tessary::cli
