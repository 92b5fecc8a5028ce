// The typed values of the preferences domain and the conversions of its typed reads, shared
// by every implementation of PreferencesDomain so that all of them read alike. Pure
// functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "persistence/preferences_domain.h"

namespace tessary {

// One stored value: bool, number, string or data.
using PreferenceValue = std::variant<bool, double, std::string, Bytes>;

// The typed reads, as PreferencesDomain describes them. The argument is the value under the
// key, or null when the key holds nothing of these four types (missing, or a value the store
// does not understand). A numeric string is one numberInString accepts.
bool preferenceBool(const PreferenceValue* value);
double preferenceDouble(const PreferenceValue* value);
std::optional<std::string> preferenceString(const PreferenceValue* value);
std::optional<Bytes> preferenceData(const PreferenceValue* value);

// The number a whole string spells (surrounding ASCII white space allowed, a leading "+"
// allowed), when it is finite; nothing otherwise.
std::optional<double> numberInString(std::string_view text);

}  // namespace tessary
