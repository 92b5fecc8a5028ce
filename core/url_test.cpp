// Tests of URL: file URLs from paths, strict parsing, and the path operations.
#include "core/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace tessary {
namespace {

// Each byte outside the unescaped set becomes a percent sign and two uppercase hex digits. The
// percent sign is escaped too, so "100%.txt" gives "100%25.txt".
TEST(URLTest, FileURLsFromPaths) {
  struct Case {
    std::string path;
    bool isDirectory;
    std::string absolute;
    // What path() gives back: unescaped and without the final slash, except that the root stays
    // "/".
    std::string decodedPath;
    std::string last;
  };
  const Case cases[] = {
      {"/Users/ada/Desktop/a b.txt", false, "file:///Users/ada/Desktop/a%20b.txt",
       "/Users/ada/Desktop/a b.txt", "a b.txt"},
      {"/tmp/100%.txt", false, "file:///tmp/100%25.txt", "/tmp/100%.txt", "100%.txt"},
      {"/tmp/r\xC3\xA9sum\xC3\xA9", false, "file:///tmp/r%C3%A9sum%C3%A9",
       "/tmp/r\xC3\xA9sum\xC3\xA9", "r\xC3\xA9sum\xC3\xA9"},
      {"/tmp/\xE6\x96\x87", false, "file:///tmp/%E6%96%87", "/tmp/\xE6\x96\x87",
       "\xE6\x96\x87"},
      {"/tmp/q?x#y", false, "file:///tmp/q%3Fx%23y", "/tmp/q?x#y", "q?x#y"},
      {"/tmp/\"quote\"\\'", false, "file:///tmp/%22quote%22%5C'", "/tmp/\"quote\"\\'",
       "\"quote\"\\'"},
      {"/tmp/~a-b_c.d(1)+,;=:@!$&*", false, "file:///tmp/~a-b_c.d(1)+,;=:@!$&*",
       "/tmp/~a-b_c.d(1)+,;=:@!$&*", "~a-b_c.d(1)+,;=:@!$&*"},
      {"/tmp/line\nbreak", false, "file:///tmp/line%0Abreak", "/tmp/line\nbreak", "line\nbreak"},
      {"/tmp/dir", true, "file:///tmp/dir/", "/tmp/dir", "dir"},
      {"/tmp/dir/", true, "file:///tmp/dir/", "/tmp/dir", "dir"},
      {"/tmp/dir/", false, "file:///tmp/dir/", "/tmp/dir", "dir"},
      {"/", true, "file:///", "/", "/"},
      {"/", false, "file:///", "/", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const URL url = URL::fileURL(c.path, c.isDirectory);
    EXPECT_TRUE(url.isFileURL());
    EXPECT_EQ(url.scheme(), "file");
    EXPECT_EQ(url.absoluteString(), c.absolute);
    EXPECT_EQ(url.path(), c.decodedPath);
    EXPECT_EQ(url.lastPathComponent(), c.last);
    // The expected value comes from the text and not from isDirectory, because "/tmp/dir/" and "/"
    // are directories even when the caller passes false.
    EXPECT_EQ(url.hasDirectoryPath(), c.absolute.back() == '/');
    // path -> URL -> absoluteString -> parse -> path
    const std::optional<URL> parsed = URL::parse(url.absoluteString());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, url);
    EXPECT_EQ(parsed->path(), c.decodedPath);
    // path() has dropped the final slash, so the directory flag must go along with it: "/tmp/dir"
    // alone would rebuild a URL without the slash, which is not equal.
    EXPECT_EQ(URL::fileURL(parsed->path(), parsed->hasDirectoryPath()), url);
  }
}

TEST(URLTest, DirectoryIsPartOfEquality) {
  const URL plain = URL::fileURL("/a/b");
  const URL directory = URL::fileURL("/a/b/");
  EXPECT_FALSE(plain == directory);
  // The standardized path has no final slash, so it can't tell the two URLs apart.
  EXPECT_EQ(plain.standardizedPath(), directory.standardizedPath());
  std::unordered_map<URL, int> map{{plain, 1}, {directory, 2}};
  EXPECT_EQ(map.size(), 2u);
  // A key built afresh finds the entry by value, so the hash has to agree with equality.
  EXPECT_EQ(map.at(URL::fileURL("/a/b", false)), 1);
}

TEST(URLTest, ParseRefusesWhatIsNotAStrictAbsoluteURL) {
  // A query or fragment is refused for file URLs only, and "localhost" counts only in lower case.
  // The escapes fail at different places: "%" and "%2" end too soon, "%zz" and "%g0" have digits
  // that are not hex. The last two rows hold other schemes to the same character and escape rules.
  const char* refused[] = {
      "",
      "file",
      ":/a",
      "1file:///a",
      "fi le:///a",
      "file:/a",              // no authority
      "file:a",
      "file://",              // no path
      "file://localhost",     // no path
      "file://example.com/a", // another host
      "file://LOCALHOST/a",
      "file:///a?b",
      "file:///a#b",
      "file:///a%",
      "file:///a%2",
      "file:///a%zz",
      "file:///a%g0",
      "file:///a b",
      "file:///a\tb",
      "file:///\xC3\xA9",     // raw non-ASCII
      "file:///a\x7F",
      "http://example.com/a b",
      "http://example.com/%",
  };
  for (const char* text : refused) {
    EXPECT_FALSE(URL::parse(text).has_value()) << text;
  }
}

TEST(URLTest, ParseGivesOneURLForEverySpellingOfAFilePath) {
  struct Case {
    const char* text;
    URL expected;
  };
  // Parsing rewrites a file URL into the spelling fileURL gives. "%7e%41" decodes to "~A", which
  // needs no escapes, while the raw quotes are accepted and come out as "%22".
  const Case cases[] = {
      {"file:///a/b", URL::fileURL("/a/b")},
      {"file://localhost/a/b", URL::fileURL("/a/b")},
      {"FILE:///a/b", URL::fileURL("/a/b")},
      {"file:///a/%7e%41", URL::fileURL("/a/~A")},
      {"file:///a/%c3%a9/", URL::fileURL("/a/\xC3\xA9/")},
      {"file:///a/\"b\"", URL::fileURL("/a/\"b\"")},
      {"file:///", URL::fileURL("/")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<URL> parsed = URL::parse(c.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, c.expected);
    // The texts are compared too, so the spelling is checked without relying on what equality
    // looks at.
    EXPECT_EQ(parsed->absoluteString(), c.expected.absoluteString());
  }
}

TEST(URLTest, OtherSchemesAreHeldAsGiven) {
  const std::optional<URL> web = URL::parse("HTTPS://example.com/docs/a%20b/?q=1#top");
  ASSERT_TRUE(web.has_value());
  EXPECT_EQ(web->scheme(), "https");
  EXPECT_FALSE(web->isFileURL());
  // The text keeps its capitals, unlike a file URL's; only scheme() gives lower case.
  EXPECT_EQ(web->absoluteString(), "HTTPS://example.com/docs/a%20b/?q=1#top");
  // The path stops before the "?". "/docs/a%20b/" is decoded and loses its final slash, which
  // hasDirectoryPath() still reports.
  EXPECT_EQ(web->path(), "/docs/a b");
  EXPECT_TRUE(web->hasDirectoryPath());
  EXPECT_EQ(web->lastPathComponent(), "a b");

  const std::optional<URL> mail = URL::parse("mailto:ada@example.com");
  ASSERT_TRUE(mail.has_value());
  EXPECT_EQ(mail->scheme(), "mailto");
  // Without "//" there is no host, and everything after the colon is the path. The file scheme
  // refuses this form.
  EXPECT_EQ(mail->path(), "ada@example.com");

  const std::optional<URL> bare = URL::parse("http://example.com");
  ASSERT_TRUE(bare.has_value());
  // A missing path stays empty and does not become "/", so there is no last component and no
  // directory.
  EXPECT_EQ(bare->path(), "");
  EXPECT_EQ(bare->lastPathComponent(), "");
  EXPECT_FALSE(bare->hasDirectoryPath());
}

TEST(URLTest, StandardizedPath) {
  struct Case {
    std::string path;
    std::string standardized;
  };
  // Empty and "." components vanish, and ".." removes the component before it or does nothing at
  // the root. In "/a/../../b" the first ".." removes "a", the second finds nothing, and "/b" is
  // left. Names such as "..." and "..b" are ordinary.
  const Case cases[] = {
      {"/a/b/c", "/a/b/c"},       {"/a/./b/../c", "/a/c"},  {"/a/b/..", "/a"},
      {"/a/b/../..", "/"},        {"/..", "/"},             {"/../a", "/a"},
      {"/a/../../b", "/b"},       {"/a//b///c/", "/a/b/c"}, {"//", "/"},
      {"/", "/"},                 {"/a/b/", "/a/b"},        {"/a/./", "/a"},
      {"/a/.../b", "/a/.../b"},   {"/a/..b/.c", "/a/..b/.c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(URL::fileURL(c.path).standardizedPath(), c.standardized) << c.path;
  }
  // Unlike standardizedPath(), standardized() keeps the final slash, so a directory URL stays one.
  EXPECT_EQ(URL::fileURL("/a/./b/../c/").standardized(), URL::fileURL("/a/c/"));
  EXPECT_EQ(URL::fileURL("/a/./b/../c").standardized(), URL::fileURL("/a/c"));
  EXPECT_EQ(URL::fileURL("/a/..").standardized(), URL::fileURL("/"));
}

TEST(URLTest, LastPathComponentIgnoresFinalSlashes) {
  EXPECT_EQ(URL::fileURL("/a/b.tar.gz").lastPathComponent(), "b.tar.gz");
  EXPECT_EQ(URL::fileURL("/a//").lastPathComponent(), "a");
  // With nothing but slashes there is no name to return, so the result is "/" and not an empty
  // string.
  EXPECT_EQ(URL::fileURL("//").lastPathComponent(), "/");
  EXPECT_EQ(URL::fileURL("/media/ada/Disk/").lastPathComponent(), "Disk");
}

TEST(URLTest, Appending) {
  const URL desktop = URL::fileURL("/home/ada/Desktop", true);
  EXPECT_EQ(desktop.appending("a b.txt", false).absoluteString(),
            "file:///home/ada/Desktop/a%20b.txt");
  EXPECT_EQ(desktop.appending("folder", true).absoluteString(), "file:///home/ada/Desktop/folder/");
  // The base needs no final slash: the name goes below "Desktop" and does not replace it, as
  // resolving a relative reference would.
  EXPECT_EQ(URL::fileURL("/home/ada/Desktop").appending("x", false),
            desktop.appending("x", false));
  // The root's own slash serves as the separator, so no second one appears before "tmp".
  EXPECT_EQ(URL::fileURL("/").appending("tmp", true).absoluteString(), "file:///tmp/");
  // The argument is a plain name, not URL text: its "%" is escaped on the way in and comes back
  // unchanged.
  EXPECT_EQ(desktop.appending("100%", false).path(), "/home/ada/Desktop/100%");
}

// Copies share one text: each must stay whole however the others are assigned, moved or
// destroyed, and a moved-from URL must stay usable.
TEST(URLTest, CopiesAndMovesKeepTheirValue) {
  const std::string text = "file:///Users/ada/Desktop/a%20long%20enough%20name.txt";
  std::optional<URL> original = URL::parse(text);
  ASSERT_TRUE(original);
  URL copy = *original;
  URL assigned = URL::fileURL("/elsewhere", false);
  assigned = copy;
  // Destroys the URL that the copy was made from; the copy and the one assigned from it must still
  // hold the text.
  original.reset();
  EXPECT_EQ(copy.absoluteString(), text);
  EXPECT_EQ(assigned, copy);
  // The hash is that of the whole text, so URLs with equal texts hash alike.
  EXPECT_EQ(std::hash<URL>{}(assigned), std::hash<std::string>{}(text));

  URL moved = std::move(copy);
  EXPECT_EQ(moved.absoluteString(), text);
  // The source of a move is left empty, a firmer promise than the "valid but unspecified" state of
  // standard library types. The checks below rely on it.
  EXPECT_EQ(copy.absoluteString(), "");  // NOLINT(bugprone-use-after-move)
  EXPECT_FALSE(copy.isFileURL());        // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(copy.scheme(), "");          // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(copy.path(), "");            // NOLINT(bugprone-use-after-move)
  EXPECT_FALSE(copy == moved);           // NOLINT(bugprone-use-after-move)
  URL alsoMoved = std::move(assigned);
  // Two moved-from URLs are equal, as both hold the empty text.
  EXPECT_TRUE(copy == assigned);  // NOLINT(bugprone-use-after-move)
  // Assigning to a moved-from URL gives it a full value again.
  copy = alsoMoved;
  // Moving a URL onto itself must keep its text, though a move otherwise empties its source.
  alsoMoved = std::move(alsoMoved);
  EXPECT_EQ(copy, moved);
  EXPECT_EQ(alsoMoved.absoluteString(), text);

  // Equal texts made apart are equal, different texts are not, whatever their hashes.
  EXPECT_EQ(*URL::parse(text), moved);
  // This path lacks just the last "t", so a comparison that stopped short of the end would fail
  // here.
  EXPECT_NE(URL::fileURL("/Users/ada/Desktop/a long enough name.tx", false), moved);
  EXPECT_EQ(URL::parse("https://example.org/a")->scheme(), "https");
  EXPECT_EQ(URL::fileURL("/a", false).scheme(), "file");
}

}  // namespace
}  // namespace tessary
