// A DesktopResourceReading for tests: values set per URL, failures set per URL (an errno),
// and a log of what was asked. Unknown URLs read as visible files without dates.
// One thread at a time.
#pragma once

#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "desktop/desktop_inventory.h"

namespace tessary::testing {

class FakeResourceReader final : public DesktopResourceReading {
 public:
  void set(const URL& url, DesktopResourceValues values) { values_[url.absoluteString()] = values; }
  void fail(const URL& url, int error) { failures_[url.absoluteString()] = error; }

  // Throws std::system_error(error) for a URL set to fail, else returns its values.
  DesktopResourceValues resourceValues(const URL& url) override {
    asked.push_back(url);
    if (auto it = failures_.find(url.absoluteString()); it != failures_.end()) {
      throw std::system_error(it->second, std::generic_category());
    }
    auto it = values_.find(url.absoluteString());
    return it == values_.end() ? DesktopResourceValues{} : it->second;
  }
  // Counts the passes.
  void finishPass() override { ++finishedPasses; }

  std::vector<URL> asked;
  int finishedPasses = 0;

 private:
  std::map<std::string, DesktopResourceValues> values_;
  std::map<std::string, int> failures_;
};

}  // namespace tessary::testing
