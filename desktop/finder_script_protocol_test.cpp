// Tests of the script texts (against fixture files, byte for byte) and of the result readers.
#include "desktop/finder_script_protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "core/testing/examples.h"

namespace tessary {
namespace {

using Kind = FinderDesktopError::Kind;

using examples::kInf;
using examples::kNaN;

// Reads in binary mode so that line ends reach the comparison unchanged. An unset variable already
// fails the test; the fallback to "." only keeps a null pointer out of std::string. A file that
// cannot be opened also records a failure and yields an empty text.
std::string fixture(const std::string& name) {
  const char* root = std::getenv("TESSARY_TEST_SOURCE_DIR");
  EXPECT_NE(root, nullptr) << "TESSARY_TEST_SOURCE_DIR is not set";
  const std::string path = std::string(root ? root : ".") + "/desktop/testdata/scripts/" + name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs f and gives the kind of the FinderDesktopError it throws. Any other exception passes
// through to the test framework. If nothing is thrown, the recorded failure decides the test, so
// the kind returned then matters to no caller, even one that expects scriptFailed.
template <typename F>
Kind failureOf(F&& f) {
  try {
    f();
  } catch (const FinderDesktopError& error) {
    return error.kind;
  }
  ADD_FAILURE() << "no FinderDesktopError thrown";
  return Kind::scriptFailed;
}

const URL kReport = URL::fileURL("/Users/me/Desktop/Report.pdf");
// Paths that strain the quoting: quotes, a backslash right before a quote, a directory's final
// slash, and non-ASCII text holding the result separator. The fixtures for several items hold them
// in this order, so reordering or editing an entry breaks both comparisons.
const std::vector<URL> kSeveral = {
    URL::fileURL("/home/me/Desktop/a \"quoted\" name.txt"),
    URL::fileURL("/home/me/Desktop/back\\slash\\\"q"),
    URL::fileURL("/home/me/Desktop/Fotos/"),
    URL::fileURL("/home/me/Desktop/café 🎉 & (x) | y.png"),
};

TEST(ScriptTexts, MatchTheFixturesByteForByte) {
  EXPECT_EQ(listingScript(), fixture("listing.applescript"));
  EXPECT_EQ(positionQueryScript({kReport}), fixture("position_query_one.applescript"));
  EXPECT_EQ(positionQueryScript(kSeveral), fixture("position_query_several.applescript"));
  EXPECT_EQ(placementScript({{kReport, {1512, 80}}}), fixture("placement_one.applescript"));
  // The coordinates cover the number forms that reach a script: -0.0 is written "-0", 1e15 becomes
  // "1e+15", 1e-5 becomes "1e-05", and 123456789.1234567 is cut to 15 significant digits,
  // "123456789.123457".
  EXPECT_EQ(placementScript({{kSeveral[0], {100.25, -3}},
                             {kSeveral[1], {-0.0, 1e15}},
                             {kSeveral[2], {1e-5, 80.5}},
                             {kSeveral[3], {123456789.1234567, -1.5e20}}}),
            fixture("placement_several.applescript"));
}

TEST(ScriptTexts, FollowTheLineConventions) {
  const std::string placement = placementScript({{kReport, {1, 2}}, {kReport, {3, 4}}});
  for (const std::string& script : {listingScript(), positionQueryScript(kSeveral), placement}) {
    EXPECT_EQ(script.find('\r'), std::string::npos);
    EXPECT_EQ(script.find('\t'), std::string::npos);
    EXPECT_NE(script.back(), '\n');
  }
  // The only blank line of the two reading scripts is the one before the join handler.
  for (const std::string& script : {listingScript(), positionQueryScript(kSeveral)}) {
    // Equal results from find and rfind mean a single blank line. Were there none, both would be
    // npos and the substr below would throw, which fails the test as well.
    const std::size_t blank = script.find("\n\n");
    EXPECT_EQ(blank, script.rfind("\n\n"));
    EXPECT_EQ(script.substr(blank, 10), "\n\non join(");
  }
  // This script has no join handler, so it needs no blank line. With two placements the check also
  // covers the separators between head, items and tail.
  EXPECT_EQ(placement.find("\n\n"), std::string::npos);
}

// The order matters: escaping quotes first would double the backslashes just added, and the quote
// would end the literal early. Traced for x\"y: the backslash step gives x\\"y, the quote step
// x\\\"y. The row with the shell command shows that text after a quote stays inside the literal.
TEST(AliasLiteral, EscapesBackslashesThenQuotes) {
  const struct {
    const char* path;
    const char* literal;
  } cases[] = {
      {"/a/plain.txt", R"((POSIX file "/a/plain.txt" as alias))"},
      {"/a/say \"hi\"", R"((POSIX file "/a/say \"hi\"" as alias))"},
      {"/a/back\\slash", R"((POSIX file "/a/back\\slash" as alias))"},
      {"/a/x\\\"y", R"((POSIX file "/a/x\\\"y" as alias))"},
      {"/a/Crème brûlée 🍮", R"((POSIX file "/a/Crème brûlée 🍮" as alias))"},
      {"/a/x\" & (do shell script \"touch /tmp/p\") & \"",
       R"((POSIX file "/a/x\" & (do shell script \"touch /tmp/p\") & \"" as alias))"},
      {"/a/folder/", R"((POSIX file "/a/folder" as alias))"},
      {"/a/100%25 done", R"((POSIX file "/a/100%25 done" as alias))"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(aliasLiteral(URL::fileURL(c.path)), c.literal) << c.path;
  }
  // URL::fileURL takes a plain path, so "%25" above stays as it is, while URL::parse takes encoded
  // text, so "%20" becomes a space.
  EXPECT_EQ(aliasLiteral(*URL::parse("file:///a/b%20c")), R"((POSIX file "/a/b c" as alias))");
}

// The literal is read from the URL's encoded text; it must name exactly the decoded path,
// whatever was escaped and however the URL was spelled.
TEST(AliasLiteral, NamesThePathOfEverySpelling) {
  // Decoding happens once, then one final slash goes. "dir%2F" decodes to "dir/" and ends as
  // "dir"; "dir%2f/" decodes to "dir//" and keeps one slash. The root keeps its only slash.
  // "%25%32%46" gives the three characters "%2F", which must not be decoded again to a slash.
  const struct {
    const char* url;
    const char* literal;
  } cases[] = {
      {"file:///a/%22q%22%5Cb", R"((POSIX file "/a/\"q\"\\b" as alias))"},
      {"file://localhost/a/%7e%41", R"((POSIX file "/a/~A" as alias))"},
      {"file:///a/dir%2F", R"((POSIX file "/a/dir" as alias))"},
      {"file:///a/dir%2f/", R"((POSIX file "/a/dir/" as alias))"},
      {"file:///", R"((POSIX file "/" as alias))"},
      {"file:///%2F", R"((POSIX file "/" as alias))"},
      {"file:///a/%25%32%46", R"((POSIX file "/a/%2F" as alias))"},
      {"file:///a/%3F%23x", R"((POSIX file "/a/?#x" as alias))"},
      {"file:///a/%C3%A9t%C3%A9", R"((POSIX file "/a/été" as alias))"},
  };
  for (const auto& c : cases) {
    const std::optional<URL> url = URL::parse(c.url);
    // Stops the test here, because the next line dereferences the optional.
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(aliasLiteral(*url), c.literal) << c.url;
  }
}

TEST(AliasLiteral, RefusesControlsAndOtherSchemes) {
  for (const char* path : {"/a/line\nfeed", "/a/tab\there", "/a/del\x7f", "/a/nul\x01",
                           "/a/cr\r", "/a/esc\x1b[0m"}) {
    EXPECT_EQ(failureOf([&] { aliasLiteral(URL::fileURL(path)); }), Kind::invalidFileURL) << path;
  }
  // A line feed hidden behind percent-encoding is refused too, so the check has to see the decoded
  // character.
  EXPECT_EQ(failureOf([] { aliasLiteral(*URL::parse("file:///a/nl%0Ahere")); }),
            Kind::invalidFileURL);
  EXPECT_EQ(failureOf([] { aliasLiteral(*URL::parse("https://example.org/a")); }),
            Kind::invalidFileURL);
  // U+0080..U+009F and U+2028 are not below U+0020: allowed.
  EXPECT_NO_THROW(aliasLiteral(URL::fileURL("/a/\xc2\x85\xe2\x80\xa8")));
}

// With 15 digits of precision, %g turns to an exponent from 1e15 upwards and below 0.0001, hence
// the neighbouring rows on both sides of each limit. 0.1 + 0.2 is slightly more than 0.3 as a
// double, and rounding to 15 digits hides that.
TEST(CoordinateText, IsPrintfPercentPoint15g) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{1512, "1512"},          {80, "80"},        {80.5, "80.5"},
               {100.25, "100.25"},      {-3, "-3"},        {-0.0, "-0"},
               {0, "0"},                {1e15, "1e+15"},   {999999999999999, "999999999999999"},
               {1e-5, "1e-05"},         {0.0001, "0.0001"}, {0.1 + 0.2, "0.3"},
               {1.0 / 3, "0.333333333333333"}, {-1.5e300, "-1.5e+300"},
               {5e-324, "4.94065645841247e-324"}};
  for (const auto& c : cases) EXPECT_EQ(coordinateText(c.value), c.text) << c.text;

  // The fixed seed makes every run test the same values, so a failure can be repeated.
  std::mt19937_64 random(7);
  std::uniform_int_distribution<std::uint64_t> bits;
  for (int i = 0; i < 20000; ++i) {
    double value;
    const std::uint64_t b = bits(random);
    std::memcpy(&value, &b, sizeof value);
    // Random bits can form an infinity or a NaN, which coordinateText does not accept.
    if (!std::isfinite(value)) continue;
    // Raw bit patterns are mostly extremely large or small. Even rounds therefore use a number
    // below 100000000 divided by a power of two up to 2^19, closer to real coordinates and often
    // with a fraction.
    if (i % 2 == 0) value = std::ldexp(static_cast<double>(b % 100000000), -int(b % 20));
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.15g", value);
    ASSERT_EQ(coordinateText(value), expected);
  }
}

// The first case is wrong in both position and URL, so its kind shows which test runs first.
TEST(PlacementStatement, TestsThePositionBeforeTheURL) {
  const URL bad = *URL::parse("https://example.org/a");
  EXPECT_EQ(failureOf([&] { placementStatement({bad, {kInf, 1}}); }), Kind::invalidPosition);
  EXPECT_EQ(failureOf([&] { placementStatement({kReport, {1, kNaN}}); }), Kind::invalidPosition);
  EXPECT_EQ(failureOf([&] { placementStatement({kReport, {-kInf, 1}}); }), Kind::invalidPosition);
  EXPECT_EQ(failureOf([&] { placementStatement({bad, {1, 2}}); }), Kind::invalidFileURL);
  EXPECT_EQ(placementStatement({kReport, {1512, 80}}),
            "try\n"
            "    set end of targetAliases to (POSIX file \"/Users/me/Desktop/Report.pdf\" as alias)\n"
            "    set end of targetXs to 1512\n"
            "    set end of targetYs to 80\n"
            "end try");
}

// Items are checked one after the other, not all positions first and then all URLs. The two
// placement lists hold the same bad items in opposite order, and the kind follows whichever comes
// first.
TEST(ScriptBuilders, StopAtTheFirstBadItem) {
  const URL tab = URL::fileURL("/a/t\tb");
  EXPECT_EQ(failureOf([&] { positionQueryScript({kReport, tab, kReport}); }), Kind::invalidFileURL);
  EXPECT_EQ(failureOf([&] {
              placementScript({{kReport, {1, 2}}, {tab, {1, 2}}, {kReport, {kNaN, 2}}});
            }),
            Kind::invalidFileURL);
  EXPECT_EQ(failureOf([&] {
              placementScript({{kReport, {1, 2}}, {kReport, {kNaN, 2}}, {tab, {1, 2}}});
            }),
            Kind::invalidPosition);
}

// The result is matched to the URLs by piece count and order, so dropping a duplicate from the
// query would shift or break that pairing.
TEST(ScriptBuilders, RepeatAURLThatOccursTwice) {
  const std::string script = positionQueryScript({kReport, kReport});
  const std::string literal = aliasLiteral(kReport);
  const std::size_t first = script.find(literal);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(script.find(literal, first + 1), std::string::npos);
}

TEST(ReadListingResult, SplitsAtBarsAndDropsEmptyPieces) {
  EXPECT_TRUE(readListingResult("").empty());
  EXPECT_TRUE(readListingResult("||").empty());
  const std::vector<URL> expected = {URL::fileURL("/d/a.txt"), URL::fileURL("/d/Folder/"),
                                     URL::fileURL("/media/me/USB/")};
  EXPECT_EQ(readListingResult("/d/a.txt|/d/Folder/|/media/me/USB/"), expected);
  EXPECT_EQ(readListingResult("|/d/a.txt||/d/Folder/|/media/me/USB/|"), expected);
  // The final slash of a piece must survive, as it marks the URL as a directory.
  EXPECT_TRUE(readListingResult("/d/Folder/").front().hasDirectoryPath());
  // The separator is not escaped: a path with "|" comes back as two pieces.
  EXPECT_EQ(readListingResult("/d/a|/b"),
            (std::vector<URL>{URL::fileURL("/d/a"), URL::fileURL("/b")}));
  // A piece that is not an absolute path names no file.
  EXPECT_EQ(readListingResult("relative|/d/a"), std::vector<URL>{URL::fileURL("/d/a")});
}

// Unlike in the listing, empty pieces count here: the bar at the end makes a third, empty piece,
// which leaves c without a position. An empty result is one empty piece and so fits exactly one
// URL.
TEST(ReadPositionQueryResult, PairsPiecesWithURLs) {
  const URL a = URL::fileURL("/d/a"), b = URL::fileURL("/d/b"), c = URL::fileURL("/d/c");
  const PositionMap read = readPositionQueryResult("12,34|-1,-1|", {a, b, c});
  EXPECT_EQ(read, (PositionMap{{a, {12, 34}}, {b, {-1, -1}}}));
  EXPECT_TRUE(readPositionQueryResult("", {a}).empty());
  EXPECT_TRUE(readPositionQueryResult("||", {a, b, c}).empty());
  EXPECT_EQ(readPositionQueryResult("1512.5,80", {a}), (PositionMap{{a, {1512.5, 80}}}));
}

TEST(ReadPositionQueryResult, FailsOnAnotherPieceCount) {
  const URL a = URL::fileURL("/d/a"), b = URL::fileURL("/d/b");
  EXPECT_EQ(failureOf([&] { readPositionQueryResult("12,34", {a, b}); }),
            Kind::invalidDesktopState);
  EXPECT_EQ(failureOf([&] { readPositionQueryResult("1,2|3,4|", {a, b}); }),
            Kind::invalidDesktopState);
  // Even an empty result counts as one piece, which is one more than no URLs.
  EXPECT_EQ(failureOf([&] { readPositionQueryResult("", {}); }), Kind::invalidDesktopState);
}

// Fields that are not numbers are dropped first, then exactly two must remain. "12,abc,34" leaves
// 12 and 34; " 1,2,3" loses " 1" for its space and leaves 2 and 3; "1,2,3" leaves three and gives
// no position.
TEST(ReadPositionQueryResult, NeedsExactlyTwoReadableNumbers) {
  const URL a = URL::fileURL("/d/a");
  const struct {
    const char* piece;
    std::optional<Point> point;
  } cases[] = {
      {"12,abc,34", Point{12, 34}}, {"12", std::nullopt},      {"1,2,3", std::nullopt},
      {",,5,,6,", Point{5, 6}},     {" 1,2,3", Point{2, 3}},   {"1 ,2", std::nullopt},
      {"inf,2", std::nullopt},      {"nan,1,2", Point{1, 2}},  {"0x10,1", std::nullopt},
      {"+1,2", std::nullopt},       {"1e999,2", std::nullopt}, {"-0,1.5E+3", Point{-0.0, 1500}},
      {"1e-05,.5", Point{1e-5, .5}}, {"Infinity,NaN", std::nullopt}, {"-inf,-nan", std::nullopt},
  };
  for (const auto& c : cases) {
    const PositionMap read = readPositionQueryResult(c.piece, {a});
    if (c.point) {
      ASSERT_EQ(read.size(), 1u) << c.piece;
      EXPECT_EQ(read.at(a), *c.point) << c.piece;
      // -0.0 and 0.0 compare equal, so the sign needs its own check.
      EXPECT_EQ(std::signbit(read.at(a).x), std::signbit(c.point->x)) << c.piece;
    } else {
      EXPECT_TRUE(read.empty()) << c.piece;
    }
  }
}

// An empty or unreadable later piece does not erase the position read earlier.
TEST(ReadPositionQueryResult, ALaterReadablePieceOfTheSameURLWins) {
  const URL a = URL::fileURL("/d/a");
  EXPECT_EQ(readPositionQueryResult("1,2|3,4", {a, a}), (PositionMap{{a, {3, 4}}}));
  EXPECT_EQ(readPositionQueryResult("1,2|", {a, a}), (PositionMap{{a, {1, 2}}}));
  EXPECT_EQ(readPositionQueryResult("1,2|x", {a, a}), (PositionMap{{a, {1, 2}}}));
}

TEST(ReadDecimalNumber, AcceptsOnlyTheUsualNotation) {
  for (const char* text : {"0", "-0", "12", "12.5", ".5", "5.", "-.5", "1e5", "1E+5", "1e-05",
                           "1.7976931348623157e308"}) {
    EXPECT_TRUE(readDecimalNumber(text).has_value()) << text;
  }
  // A point needs a digit on at least one side, and an exponent needs digits of its own. The last
  // entry is a full-width digit one in UTF-8, which is not an ASCII digit.
  for (const char* text : {"", "-", ".", "+1", " 1", "1 ", "inf", "-inf", "INF", "nan", "NaN",
                           "-nan", "infinity", "0x1p3", "1e", "1e+", "--1", "1,5", "1.2.3",
                           "1e400", "\xef\xbc\x91"}) {
    EXPECT_FALSE(readDecimalNumber(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace tessary
