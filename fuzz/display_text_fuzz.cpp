// Feeds arbitrary bytes (a file name from a Desktop folder) to the text made safe for a
// terminal and for XML: the results must be well-formed UTF-8 without controls, and the XML
// form without a markup character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/display_text.h"

namespace {

void requireSafe(const std::string& text, bool xml) {
  for (const char32_t c : tessary::cli::decodeLossy(text)) {
    if (c == U'\uFFFD') continue;
    if (c < 0x20 && c != U'\n' && c != U'\t') std::abort();
    if (c == 0x7F || (!xml && c >= 0x80 && c <= 0x9F)) std::abort();
    if (xml && (c == U'<' || c == U'>' || c == U'"' || c == U'\'')) std::abort();
  }
  // Valid UTF-8 decodes and encodes back to itself.
  std::string again;
  for (const char32_t c : tessary::cli::decodeLossy(text)) tessary::cli::appendUtf8(again, c);
  if (again != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  requireSafe(tessary::cli::terminalText(name), false);
  requireSafe(tessary::cli::terminalText(name, false), false);
  requireSafe(tessary::cli::xmlText(name), true);
  return 0;
}
