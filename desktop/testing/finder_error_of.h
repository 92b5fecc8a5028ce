// errorOf(f): the FinderDesktopError that f throws, for tests that compare errors as values.
// A test fails when f throws none.
#pragma once

#include <gtest/gtest.h>

#include "desktop/finder_desktop_error.h"

namespace tessary::testing {

template <typename F>
FinderDesktopError errorOf(F&& f) {
  try {
    f();
  } catch (const FinderDesktopError& error) {
    return error;
  }
  ADD_FAILURE() << "no FinderDesktopError thrown";
  return FinderDesktopError::scriptFailed("none thrown");
}

}  // namespace tessary::testing
