// Tests of the path forms: canonical equivalence of names and the resolution of links.
#include "desktop/path_forms.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/testing/temporary_directory.h"

namespace tessary {
namespace {

using testing::TemporaryDirectory;

TEST(CanonicalEquivalenceKeyTest, EquatesCanonicallyEquivalentTextsOnly) {
  struct Case {
    std::string a;
    std::string b;
    bool equal;
  };
  const Case cases[] = {
      {"/Users/a/Desktop", "/Users/a/Desktop", true},
      {"/d/\xC3\xA9t\xC3\xA9", "/d/e\xCC\x81te\xCC\x81", true},     // é composed / decomposed
      {"/d/\xEA\xB0\x80", "/d/\xE1\x84\x80\xE1\x85\xA1", true},     // Hangul syllable / jamo
      {"/d/\xE2\x84\xAB", "/d/\xC3\x85", true},                     // Angstrom sign / Å
      {"/d/\xC3\xA9", "/d/e", false},
      {"/d/\xEF\xAC\x81", "/d/fi", false},                          // compatibility only
      {"/d/\xFF", "/d/\xFE", false},                                // invalid UTF-8 kept apart
      {"/d/\xFF", "/d/\xEF\xBF\xBD", false},                        // not the replacement char
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canonicalEquivalenceKey(c.a) == canonicalEquivalenceKey(c.b), c.equal)
        << c.a << " vs " << c.b;
  }
}

TEST(CanonicalPathTest, ResolvesLinksInTheExistingPartAndKeepsTheRest) {
  TemporaryDirectory temp;
  const std::filesystem::path real = temp.makeDirectory("real");
  std::filesystem::create_directory_symlink(real, temp.path() / "link");
  std::filesystem::create_symlink(temp.path() / "loop", temp.path() / "loop");
  const std::string root = temp.path().string();

  EXPECT_EQ(canonicalPath(URL::fileURL(root + "/link/", true)), real.string());
  EXPECT_EQ(canonicalPath(URL::fileURL(root + "/link/./missing/../x", false)),
            real.string() + "/x");
  EXPECT_EQ(canonicalPath(URL::fileURL(root + "/loop/x", false)), root + "/loop/x");
  EXPECT_EQ(canonicalPath(URL::fileURL("/", true)), "/");
  EXPECT_EQ(standardizedPathKey(URL::fileURL(root + "/link/", true)), root + "/link");
}

// The forms made in a reused buffer are the ones made afresh, whatever the buffer held.
TEST(PathFormsInBufferTest, AgreeWithTheFreshForms) {
  const std::optional<URL> other = URL::parse("https://h/a/./b");
  ASSERT_TRUE(other.has_value());
  const URL urls[] = {
      URL::fileURL("/home/a/Desktop/file 1.txt", false),
      URL::fileURL("/home/a/Desktop/Folder/", true),
      URL::fileURL("/", true),
      URL::fileURL("/d/100% \"x\"?#", false),
      URL::fileURL("/d/\xC3\xA9t\xC3\xA9", false),        // composed
      URL::fileURL("/d/e\xCC\x81te\xCC\x81", false),      // decomposed: NFC key differs
      URL::fileURL("/d/\xFF", false),
      URL::fileURL("/d/./x/../y//z/", true),
      URL::fileURL("/d/..", false),
      *other,
  };
  std::string buffer = "left over from an earlier, much longer path";
  for (const URL& url : urls) {
    EXPECT_EQ(standardizedPathKey(url, buffer), standardizedPathKey(url))
        << url.absoluteString();
    if (url.isFileURL()) {
      EXPECT_EQ(filePathOf(url, buffer), url.path()) << url.absoluteString();
    }
  }
}

}  // namespace
}  // namespace tessary
