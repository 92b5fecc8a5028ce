// TempFolder: the temporary directory of the tests (base/testing/temporary_directory.h) under
// the name the persistence and application tests know it by.
#pragma once

#include "base/testing/temporary_directory.h"

namespace tessary {

using TempFolder = testing::TemporaryDirectory;

}  // namespace tessary
