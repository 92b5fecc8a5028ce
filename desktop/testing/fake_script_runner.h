// A script runner for tests: records every script it is given and answers from a queue of
// prepared results, or fails with a prepared error. Single-threaded, like the client.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/finder_desktop_client.h"

namespace tessary::testing {

class FakeScriptRunner final : public FinderScriptRunning {
 public:
  // Queues the result of the next unanswered run; once the queue is empty every run returns
  // the empty text.
  void willReturn(std::string result) { results_.push_back(std::move(result)); }
  // Makes every following run fail with error (after recording the script).
  void willFail(FinderDesktopError error) { failure_ = std::move(error); }

  std::string runScript(std::string_view source) override {
    scripts_.emplace_back(source);
    if (failure_) throw *failure_;
    if (results_.empty()) return {};
    std::string result = std::move(results_.front());
    results_.pop_front();
    return result;
  }

  const std::vector<std::string>& scripts() const { return scripts_; }

 private:
  std::vector<std::string> scripts_;
  std::deque<std::string> results_;
  std::optional<FinderDesktopError> failure_;
};

}  // namespace tessary::testing
