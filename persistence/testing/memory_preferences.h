// An in-memory preferences domain for tests: the same typed reads as the file domain, no
// file. It also records every write in order, so a test can check which keys were written,
// and can make every write fail.
// One thread at a time.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "persistence/preference_value.h"
#include "persistence/preferences_domain.h"

namespace tessary {

class MemoryPreferencesDomain final : public PreferencesDomain {
 public:
  bool hasObject(std::string_view key) override {
    return values_.contains(key) || opaque_.contains(key);
  }
  bool boolForKey(std::string_view key) override { return preferenceBool(find(key)); }
  double doubleForKey(std::string_view key) override { return preferenceDouble(find(key)); }
  std::optional<std::string> stringForKey(std::string_view key) override {
    return preferenceString(find(key));
  }
  std::optional<Bytes> dataForKey(std::string_view key) override {
    return preferenceData(find(key));
  }

  void setString(std::string_view key, std::string_view value) override {
    store(key, std::string(value));
  }
  void setBool(std::string_view key, bool value) override { store(key, value); }
  void setDouble(std::string_view key, double value) override { store(key, value); }
  void setData(std::string_view key, const Bytes& value) override { store(key, value); }

  // Puts a value of no known type under the key (as a hand-edited file may hold): present,
  // but every typed read gives its nothing.
  void setOpaque(std::string_view key) {
    values_.erase(std::string(key));
    opaque_.insert(std::string(key));
  }
  // Every write throws std::system_error with this errno and stores nothing.
  std::optional<int> writeError;

  // The keys written, in the order of the writes.
  const std::vector<std::string>& writtenKeys() const { return writtenKeys_; }
  // The value stored under the key, as stored.
  const PreferenceValue* stored(std::string_view key) const { return find(key); }

 private:
  const PreferenceValue* find(std::string_view key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
  }
  void store(std::string_view key, PreferenceValue value) {
    if (writeError) throw std::system_error(*writeError, std::generic_category());
    opaque_.erase(std::string(key));
    values_.insert_or_assign(std::string(key), std::move(value));
    writtenKeys_.emplace_back(key);
  }

  std::map<std::string, PreferenceValue, std::less<>> values_;
  std::set<std::string, std::less<>> opaque_;
  std::vector<std::string> writtenKeys_;
};

}  // namespace tessary
