// The measures of a font that Qt reports for it (QFontMetrics::averageCharWidth and
// lineSpacing), found as Qt finds them: the font file that fontconfig matches for the family,
// size, weight and slant, read with FreeType at that pixel size. Any thread.
#pragma once

#include <optional>
#include <string>

namespace tessary::host {

struct FontRequest {
  std::string family;  // empty: fontconfig's default sans-serif font
  int pixelSize = 16;
  bool bold = false;
  bool italic = false;

  friend bool operator==(const FontRequest&, const FontRequest&) = default;
};

struct FontMeasures {
  int averageCharWidth = 0;  // pixels
  int lineSpacing = 0;       // pixels

  friend bool operator==(const FontMeasures&, const FontMeasures&) = default;
};

// Nothing when no font matches or its file cannot be read. Never fails.
std::optional<FontMeasures> measureFont(const FontRequest& request);

}  // namespace tessary::host
