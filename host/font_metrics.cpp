// Font measures through fontconfig and FreeType, each handle owned by a unique_ptr.
#include "host/font_metrics.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <memory>

namespace tessary::host {
namespace {

// Turns a font request into two whole-pixel measures in two stages: fontconfig picks a font file
// and a face index, then FreeType opens that face and scales it. Each raw handle passes into a
// unique_ptr with its own deleter as soon as it exists, so an early return releases what was
// taken. Locals die in reverse order, so the face goes before its library and the patterns before
// their configuration; keep the declarations in that order.
struct ConfigFree {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct PatternFree {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct LibraryFree {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceFree {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Config = std::unique_ptr<FcConfig, ConfigFree>;
using Pattern = std::unique_ptr<FcPattern, PatternFree>;
using Library = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryFree>;
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceFree>;

}  // namespace

std::optional<FontMeasures> measureFont(const FontRequest& request) {
  // Also keeps a negative size from becoming a huge unsigned one in the cast to FT_UInt below.
  if (request.pixelSize <= 0) return std::nullopt;
  // A configuration of its own, the user's as fontconfig finds it, rather than the library's
  // process-wide one.
  Config config(FcInitLoadConfigAndFonts());
  if (!config) return std::nullopt;
  Pattern wanted(FcPatternCreate());
  if (!wanted) return std::nullopt;
  const std::string family = request.family.empty() ? "sans-serif" : request.family;
  FcPatternAddString(wanted.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddDouble(wanted.get(), FC_PIXEL_SIZE, request.pixelSize);
  FcPatternAddInteger(wanted.get(), FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(wanted.get(), FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // The configuration's rules run first and the defaults then fill what is still unset;
  // FcFontMatch expects both to be done.
  if (!FcConfigSubstitute(config.get(), wanted.get(), FcMatchPattern)) return std::nullopt;
  FcDefaultSubstitute(wanted.get());
  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(config.get(), wanted.get(), &result));
  if (!match || result != FcResultMatch) return std::nullopt;
  FcChar8* file = nullptr;
  int index = 0;
  // The string belongs to match, so it is not freed here and match must outlive the use of file.
  if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
    return std::nullopt;
  }
  // Selects the face within a collection file; index stays 0 when the pattern names none.
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);

  FT_Library rawLibrary = nullptr;
  if (FT_Init_FreeType(&rawLibrary) != 0) return std::nullopt;
  Library library(rawLibrary);
  FT_Face rawFace = nullptr;
  if (FT_New_Face(library.get(), reinterpret_cast<const char*>(file), index, &rawFace) != 0) {
    return std::nullopt;
  }
  Face face(rawFace);
  // A width of 0 means the same as the height.
  if (FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(request.pixelSize)) != 0) {
    return std::nullopt;
  }
  const FT_Size_Metrics& metrics = face->size->metrics;
  // FreeType's scaled metrics count 64ths of a pixel: a height of 832 gives 13.
  FontMeasures measures;
  // Qt's line spacing is ascent + descent + leading, which adds up to the size's height.
  measures.lineSpacing = static_cast<int>(std::lround(static_cast<double>(metrics.height) / 64.0));
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face.get(), FT_SFNT_OS2));
  // The average is in font units, so it is scaled by pixels per em over units per em: 1000 units
  // at 16 pixels and 2048 units per em are 7.8, rounded to 8.
  if (os2 != nullptr && os2->xAvgCharWidth != 0 && face->units_per_EM != 0) {
    measures.averageCharWidth = static_cast<int>(std::lround(
        static_cast<double>(os2->xAvgCharWidth) * metrics.x_ppem / face->units_per_EM));
  } else {
    // Without the table Qt measures glyphs; the widest advance stands in for that.
    measures.averageCharWidth =
        static_cast<int>(std::lround(static_cast<double>(metrics.max_advance) / 64.0));
  }
  // A returned value thus has both measures above zero.
  if (measures.lineSpacing <= 0 || measures.averageCharWidth <= 0) return std::nullopt;
  return measures;
}

}  // namespace tessary::host
