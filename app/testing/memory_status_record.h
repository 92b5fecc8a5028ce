// A status record in memory for tests: what was saved, in order, and a failure to make.
// One thread at a time.
#pragma once

#include <optional>
#include <system_error>
#include <vector>

#include "app/status_record.h"

namespace tessary::testing {

class MemoryStatusRecord final : public StatusRecording {
 public:
  std::optional<StatusRecordEntry> load() override {
    if (saved.empty()) return std::nullopt;
    return saved.back();
  }
  void save(const StatusRecordEntry& entry) override {
    if (failWith) throw std::system_error(*failWith, std::generic_category());
    saved.push_back(entry);
  }

  std::vector<StatusRecordEntry> saved;
  std::optional<int> failWith;  // every save throws this errno
};

}  // namespace tessary::testing
