// Tests of the host's strict script reader: the protocol's own texts read back exactly, and
// any change outside a literal, or a malformed literal, makes the text invalid.
#include "host/script_reader.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "desktop/finder_desktop_error.h"
#include "desktop/finder_script_protocol.h"

namespace tessary::host {
namespace {

namespace text = script_text;

// Opened in binary so that every byte arrives as stored, which the exact comparisons and the
// byte-by-byte edits below depend on. An unset root fails the test here and falls back to ".",
// since a std::string cannot be made from null; a file that is absent or empty also fails, but its
// empty text is still returned.
std::string fixture(const std::string& name) {
  const char* root = std::getenv("TESSARY_TEST_SOURCE_DIR");
  EXPECT_NE(root, nullptr);
  std::ifstream in(std::string(root ? root : ".") + "/desktop/testdata/scripts/" + name,
                   std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  EXPECT_FALSE(contents.str().empty()) << name;
  return contents.str();
}

// True only for the invalidScript kind. A text that reads, or an error of another kind, gives
// false, and an exception of another type passes through and fails the test.
bool isInvalid(std::string_view source) {
  try {
    readScript(source);
  } catch (const FinderDesktopError& error) {
    return error.kind == FinderDesktopError::Kind::invalidScript;
  }
  return false;
}

// A one-item placement script with the literal texts given as they stand in the script.
std::string placementWith(std::string_view escapedPath, std::string_view x, std::string_view y) {
  // Put together from the protocol's pieces instead of by placementScript, so that the literals go
  // in unescaped and malformed ones can be tested.
  std::string s(text::kPlacementHead);
  s.append(text::kPlacementItemOpen).append(text::kAliasOpen).append(escapedPath);
  s.append(text::kAliasClose).append(text::kPlacementItemX).append(x);
  s.append(text::kPlacementItemY).append(y).append(text::kPlacementItemClose);
  // The separator also stands between the last item and the tail: atTail accepts the end of the
  // list only as those two together.
  s.append(text::kItemSeparator).append(text::kPlacementTail);
  return s;
}

std::string queryWith(std::string_view escapedPath) {
  std::string s(text::kQueryHead);
  s.append(text::kQueryItemOpen).append(text::kAliasOpen).append(escapedPath);
  s.append(text::kAliasClose).append(text::kQueryItemClose);
  s.append(text::kItemSeparator).append(text::kQueryTail);
  return s;
}

TEST(ReadScript, ReadsTheFixturesBack) {
  // Comparing whole variants checks which form was recognised as well as its contents.
  EXPECT_EQ(readScript(fixture("listing.applescript")), ScriptRequest(ListingRequest{}));
  EXPECT_EQ(readScript(fixture("position_query_one.applescript")),
            ScriptRequest(PositionQueryRequest{{"/Users/me/Desktop/Report.pdf"}}));
  const std::vector<std::string> several = {
      "/home/me/Desktop/a \"quoted\" name.txt", "/home/me/Desktop/back\\slash\\\"q",
      "/home/me/Desktop/Fotos", "/home/me/Desktop/café 🎉 & (x) | y.png"};
  EXPECT_EQ(readScript(fixture("position_query_several.applescript")),
            ScriptRequest(PositionQueryRequest{several}));
  EXPECT_EQ(readScript(fixture("placement_one.applescript")),
            ScriptRequest(PlacementRequest{{{"/Users/me/Desktop/Report.pdf", {1512, 80}}}}));
  // Kept in a named variable because placements below is a reference into it.
  const ScriptRequest placement = readScript(fixture("placement_several.applescript"));
  const auto& placements = std::get<PlacementRequest>(placement).placements;
  const std::vector<std::pair<std::string, Point>> expected = {
      {several[0], {100.25, -3}},
      {several[1], {-0.0, 1e15}},
      {several[2], {1e-5, 80.5}},
      {several[3], {123456789.123457, -1.5e20}}};
  EXPECT_EQ(placements, expected);
  // -0.0 == 0.0, so the comparison above would pass even if the sign had been lost.
  EXPECT_TRUE(std::signbit(placements[1].second.x));
}

// The byte ranges of the literals (escaped path texts and numbers) of a script.
std::vector<std::pair<std::size_t, std::size_t>> literalSpans(const std::string& script) {
  // Spans are half-open: end is the first byte after the literal, a path's closing quote or a
  // number's line feed. A path ends at the first alias close after its start, so no fixture path
  // may contain that text.
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (std::size_t at = script.find(text::kAliasOpen); at != std::string::npos;
       at = script.find(text::kAliasOpen, at + 1)) {
    const std::size_t start = at + text::kAliasOpen.size();
    spans.emplace_back(start, script.find(text::kAliasClose, start));
  }
  for (const std::string_view marker : {text::kPlacementItemX, text::kPlacementItemY}) {
    for (std::size_t at = script.find(marker); at != std::string::npos;
         at = script.find(marker, at + 1)) {
      const std::size_t start = at + marker.size();
      spans.emplace_back(start, script.find('\n', start));
    }
  }
  return spans;
}

TEST(ReadScript, AnyChangeOutsideALiteralIsInvalid) {
  for (const char* name : {"listing.applescript", "position_query_one.applescript",
                           "position_query_several.applescript", "placement_one.applescript",
                           "placement_several.applescript"}) {
    const std::string script = fixture(name);
    const auto spans = literalSpans(script);
    // Inserting at the end of a literal (before its closing quote) writes into the literal.
    const auto inLiteral = [&](std::size_t i, std::size_t endSlack) {
      for (const auto& [start, end] : spans) {
        // With a span of 10 to 15, byte 15 is outside when endSlack is 0, so removing or replacing
        // the closing quote is tested. With endSlack 1 it counts as inside, because an insertion
        // at 15 lands before that quote.
        if (i >= start && i < end + endSlack) return true;
      }
      return false;
    };
    for (std::size_t i = 0; i < script.size(); ++i) {
      // An edit inside a literal can give another valid path or number, so nothing can be expected
      // of it here.
      if (inLiteral(i, 0)) continue;
      std::string removed = script, replaced = script, inserted = script;
      removed.erase(i, 1);
      // The new byte must differ from the old one, or the script would stay valid: an 'x' becomes
      // 'y', any other byte 'x'.
      replaced[i] = script[i] == 'x' ? 'y' : 'x';
      inserted.insert(i, " ");
      EXPECT_TRUE(isInvalid(removed)) << name << " without byte " << i;
      EXPECT_TRUE(isInvalid(replaced)) << name << " with byte " << i << " replaced";
      if (!inLiteral(i, 1)) {
        EXPECT_TRUE(isInvalid(inserted)) << name << " with a space at " << i;
      }
    }
    // Bytes after the end count too. For the query and placement forms, atTail compares everything
    // that is left, so one extra byte makes the reader go on to look for another item and fail;
    // the listing must match as a whole.
    EXPECT_TRUE(isInvalid(script + "\n")) << name;
    EXPECT_TRUE(isInvalid(script + "\r")) << name;
    EXPECT_TRUE(isInvalid("\n" + script)) << name;
    EXPECT_TRUE(isInvalid(script + script)) << name;
  }
}

TEST(ReadScript, RefusesOtherTexts) {
  // The texts with a head, a separator and a tail are lists of no items. They are refused because
  // the readers expect an item before they first look for the tail.
  for (const std::string& source :
       {std::string(), std::string("do shell script \"touch /tmp/p\""),
        std::string(text::kQueryHead) + std::string(text::kItemSeparator) +
            std::string(text::kQueryTail),
        std::string(text::kPlacementHead) + std::string(text::kItemSeparator) +
            std::string(text::kPlacementTail),
        std::string(text::kQueryHead), std::string(text::kPlacementTail)}) {
    EXPECT_TRUE(isInvalid(source)) << source;
  }
}

TEST(ReadScript, ReadsPathLiteralsStrictly) {
  // The escaped text goes into the script as it stands, and path is what must come back. For
  // example, the 7 bytes /a/\\\" give the 5 bytes /a/\" since each pair counts once. The accent
  // written as a separate combining character must come back as the same bytes, not composed. A
  // lone backslash at the end turns the closing quote into an escaped one, so the literal runs on
  // past it.
  const struct {
    const char* escaped;
    const char* path;  // nullptr: invalid
  } cases[] = {
      {R"(/a/plain)", "/a/plain"},
      {R"(/a/\"q\")", "/a/\"q\""},
      {R"(/a/b\\s)", "/a/b\\s"},
      {R"(/a/\\\")", "/a/\\\""},
      {R"(/a/x\" & (do shell script \"touch /tmp/p\") & \")",
       "/a/x\" & (do shell script \"touch /tmp/p\") & \""},
      {"/a/é 🎉 e\xcc\x81", "/a/é 🎉 e\xcc\x81"},
      {"", ""},
      {R"(/a/\n)", nullptr},     // no other escape
      {R"(/a/\)", nullptr},      // a lone backslash before the closing quote
      {R"(/a/"q)", nullptr},     // an unescaped quote
      {R"(/a/\\")", nullptr},    // an escaped backslash, then an unescaped quote
      {"/a/tab\there", nullptr},
      {"/a/line\nfeed", nullptr},
      {"/a/del\x7f", nullptr},
      {"/a/cr\r", nullptr},
  };
  for (const auto& c : cases) {
    // The numbers 1 and 2 are valid, so only the path can make the placement script fail.
    for (const std::string& script : {queryWith(c.escaped), placementWith(c.escaped, "1", "2")}) {
      if (c.path == nullptr) {
        EXPECT_TRUE(isInvalid(script)) << c.escaped;
        continue;
      }
      const ScriptRequest request = readScript(script);
      if (const auto* query = std::get_if<PositionQueryRequest>(&request)) {
        EXPECT_EQ(query->paths, std::vector<std::string>{c.path});
      } else {
        EXPECT_EQ(std::get<PlacementRequest>(request).placements.front().first, c.path);
      }
    }
  }
}

TEST(ReadScript, ReadsOnlyFiniteDecimalNumbers) {
  // A leading point, an upper-case E and a plus sign in the exponent are accepted, unlike a plus
  // sign in front of the number.
  for (const char* number : {"1512", "-0", "80.5", "1e+15", "1.5E-05", ".5", "-3"}) {
    EXPECT_FALSE(isInvalid(placementWith("/a", number, "1"))) << number;
    EXPECT_FALSE(isInvalid(placementWith("/a", "1", number))) << number;
  }
  // The longest text here, 1.797693134862321e+308, lies just above the accepted limit of
  // 1.79769313486232e+308. Around that limit, a trailing space leaves std::from_chars short of the
  // end, and a leading space or plus fails the check of the first character.
  for (const char* number : {"", "inf", "-inf", "nan", "NaN", "infinity", "0x10", "+1", " 1",
                             "1 ", "1e999", "1,2", "(1)", "1 & 2", "--1", "1e",
                             // Above the largest double by more than the written rounding, or
                             // below the smallest one; padded or in another notation.
                             "1.797693134862321e+308", "1.8e308", "-1.8e308", "1e-400",
                             " 1.79769313486232e+308", "1.79769313486232e+308 ",
                             "+1.79769313486232e+308", "0x1.fffffffffffffp+1023"}) {
    EXPECT_TRUE(isInvalid(placementWith("/a", number, "1"))) << number;
    EXPECT_TRUE(isInvalid(placementWith("/a", "1", number))) << number;
  }
}

TEST(ReadScript, ReadsTheExtremeCoordinatesTheProtocolWrites) {
  const URL url = URL::fileURL("/home/me/Desktop/a");
  const std::string script = placementScript({{url, {DBL_MAX, -DBL_MAX}},
                                              {url, {std::nextafter(DBL_MAX, 0.0), -1e308}},
                                              {url, {DBL_TRUE_MIN, -DBL_TRUE_MIN}}});
  // Copied out by value, since a reference would point into a temporary that is gone after this
  // statement.
  const auto placements = std::get<PlacementRequest>(readScript(script)).placements;
  ASSERT_EQ(placements.size(), 3u);
  EXPECT_EQ(placements[0].second, (Point{DBL_MAX, -DBL_MAX}));
  // Written with 15 digits, the next double down reads back as the largest one too.
  EXPECT_EQ(placements[1].second, (Point{DBL_MAX, -1e308}));
  // Fifteen digits are enough at this end: 4.94065645841247e-324 is nearest to DBL_TRUE_MIN
  // itself, so nothing is clamped.
  EXPECT_EQ(placements[2].second, (Point{DBL_TRUE_MIN, -DBL_TRUE_MIN}));
}

}  // namespace
}  // namespace tessary::host
