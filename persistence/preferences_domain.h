// The program's per-user preferences domain: typed values under string keys, kept across
// runs. A read never fails, whatever the key holds; each write replaces the key's value
// whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

using Bytes = std::vector<std::uint8_t>;

class PreferencesDomain {
 public:
  virtual ~PreferencesDomain() = default;
  PreferencesDomain() = default;
  PreferencesDomain(const PreferencesDomain&) = delete;
  PreferencesDomain& operator=(const PreferencesDomain&) = delete;

  // Whether the key holds any value at all.
  virtual bool hasObject(std::string_view key) = 0;
  // A bool value; a number reads as (value != 0); the strings "true" and "yes" in any letter
  // case ("YES") and any numeric string that is not zero ("1") read true; anything else false.
  virtual bool boolForKey(std::string_view key) = 0;
  // A number; a bool reads as 0 or 1; a numeric string as its number; anything else 0.
  virtual double doubleForKey(std::string_view key) = 0;
  // A string value; a number reads as its shortest text ("112", "0.5"), a bool as "1" or
  // "0"; nothing for data or a missing key.
  virtual std::optional<std::string> stringForKey(std::string_view key) = 0;
  // Only a data value; nothing for anything else.
  virtual std::optional<Bytes> dataForKey(std::string_view key) = 0;

  // A write that cannot be carried out throws std::system_error with the system's reason
  // and leaves what was stored before whole.
  virtual void setString(std::string_view key, std::string_view value) = 0;
  virtual void setBool(std::string_view key, bool value) = 0;
  virtual void setDouble(std::string_view key, double value) = 0;
  virtual void setData(std::string_view key, const Bytes& value) = 0;
};

}  // namespace tessary
