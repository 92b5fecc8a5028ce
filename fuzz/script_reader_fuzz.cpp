// Fuzzes the desktop host's script reader with arbitrary text. Whatever it accepts must be
// exactly a script the protocol builds: rebuilding the script from what was read gives the
// same text, and every number read is finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "desktop/finder_desktop_error.h"
#include "desktop/finder_script_protocol.h"
#include "host/script_reader.h"

namespace {

namespace text = tessary::script_text;

std::string escaped(const std::string& path) {
  std::string out;
  for (const char c : path) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// The query script for the paths as the protocol would write them.
std::string rebuiltQuery(const tessary::host::PositionQueryRequest& query) {
  std::string out(text::kQueryHead);
  for (std::size_t i = 0; i < query.paths.size(); ++i) {
    if (i > 0) out.append(text::kItemSeparator);
    out.append(text::kQueryItemOpen).append(text::kAliasOpen).append(escaped(query.paths[i]));
    out.append(text::kAliasClose).append(text::kQueryItemClose);
  }
  return out.append(text::kItemSeparator).append(text::kQueryTail);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  try {
    const tessary::host::ScriptRequest request = tessary::host::readScript(source);
    if (const auto* query = std::get_if<tessary::host::PositionQueryRequest>(&request)) {
      if (query->paths.empty() || rebuiltQuery(*query) != source) std::abort();
    } else if (const auto* placement = std::get_if<tessary::host::PlacementRequest>(&request)) {
      if (placement->placements.empty()) std::abort();
      for (const auto& [path, point] : placement->placements) {
        if (!std::isfinite(point.x) || !std::isfinite(point.y)) std::abort();
        for (const char c : path) {
          const unsigned char byte = static_cast<unsigned char>(c);
          if (byte < 0x20 || byte == 0x7F) std::abort();
        }
      }
    } else if (source != text::kListing) {
      std::abort();
    }
  } catch (const tessary::FinderDesktopError& error) {
    if (error.kind != tessary::FinderDesktopError::Kind::invalidScript) std::abort();
  }
  return 0;
}
