// Tests of the libraries loaded on first use: the loader's failures are kept, and the tables
// of GIO and Xlib resolve on this system.
#include "host/shared_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "desktop/finder_desktop_error.h"
#include "host/gio_library.h"
#include "host/x11_display.h"

namespace tessary::host {
namespace {

using ::testing::HasSubstr;

TEST(SharedLibraryTest, ResolvesWhatIsThereAndSaysWhatIsNot) {
  struct Case {
    const char* soname;
    const char* symbol;
    const char* failure;  // nullptr: resolves
  };
  // A missing library and a missing symbol must each be named in the failure. In the second case
  // the lookup runs without an open library and must leave the constructor's reason in place.
  const Case cases[] = {
      {"libc.so.6", "strlen", nullptr},
      {"libtessary-not-installed.so.0", "strlen", "libtessary-not-installed.so.0"},
      {"libc.so.6", "tessary_no_such_function", "tessary_no_such_function"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.soname + std::string(" ") + c.symbol);
    SharedLibrary library(c.soname);
    decltype(&std::strlen) function = nullptr;
    library.resolve(function, c.symbol);
    if (c.failure == nullptr) {
      EXPECT_TRUE(library.failure().empty()) << library.failure();
      ASSERT_NE(function, nullptr);
      // Calling it shows that the address really is the function, not merely non-null.
      EXPECT_EQ(function("four"), 4u);
    } else {
      EXPECT_EQ(function, nullptr);
      EXPECT_THAT(library.failure(), HasSubstr(c.failure));
    }
  }
}

TEST(SharedLibraryTest, TheFirstFailureIsKept) {
  SharedLibrary library("libc.so.6");
  decltype(&std::strlen) function = nullptr;
  library.resolve(function, "tessary_first_missing");
  library.resolve(function, "strlen");
  // The lookup of strlen in between succeeds and must not clear the failure, and this one must not
  // replace it, as lookUp writes the text only while it is empty.
  library.resolve(function, "tessary_second_missing");
  EXPECT_THAT(library.failure(), HasSubstr("tessary_first_missing"));
}

TEST(GioLibraryTest, EveryFunctionIsFound) {
  // A pointer, so that it can be set inside the try and used after it. FAIL returns from the test,
  // so the checks below never run on null.
  const GioFunctions* gio = nullptr;
  try {
    gio = &gioFunctions();
  } catch (const FinderDesktopError& error) {
    FAIL() << error.text;
  }
// Applied to each name in the table's list, so a function added there is checked here without
// another edit.
#define TESSARY_EXPECT_FOUND(name) EXPECT_NE(gio->name, nullptr) << #name;
  TESSARY_GIO_FUNCTIONS(TESSARY_EXPECT_FOUND)
#undef TESSARY_EXPECT_FOUND
  EXPECT_EQ(&gioFunctions(), gio);  // loaded once
}

TEST(X11DisplayTest, ADisplayThatIsNotThereHasNoMonitors) {
  // Loads Xlib and reaches XOpenDisplay through the table.
  X11Display display(":65000");
  // A display that cannot be opened must give an empty layout, not an exception, which would fail
  // this test.
  const DisplayLayout layout = display.displayLayout();
  EXPECT_TRUE(layout.monitors.empty());
  EXPECT_FALSE(layout.workArea.has_value());
}

}  // namespace
}  // namespace tessary::host
