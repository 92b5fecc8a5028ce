// The conversions of the typed preference reads; see preference_value.h.
#include "persistence/preference_value.h"

#include <charconv>
#include <cmath>

namespace tessary {
namespace {

// Turns a stored value of one type into the type a caller asks for, without throwing on a
// mismatch. Each read takes a pointer that may be null, tries the variant's types in turn and
// falls back to false, 0 or nothing. The bool and double reads share numberInString, so a string
// counts as a number for both or for neither. Text is handled by hand here, which keeps the
// results independent of the locale.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// The shortest text that reads back as the same number ("112", "0.5", "1e+300").
std::string numberText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // The shortest form of a double takes at most 24 characters, as in "-1.7976931348623157e+308",
  // so to_chars cannot run out of room and its error code goes unread.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::optional<double> numberInString(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // from_chars takes a minus but no plus, so the plus is dropped first. Without this check "+-1"
    // would then read as -1.
    if (text.starts_with('+') || text.starts_with('-')) return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Stopping early rejects "12abc", and "0x10" after its 0. The finite check is needed because
  // from_chars accepts "inf" and "nan" as numbers.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

bool preferenceBool(const PreferenceValue* value) {
  if (value == nullptr) return false;
  if (const bool* b = std::get_if<bool>(value)) return *b;
  // NaN differs from 0, so a stored NaN reads true.
  if (const double* d = std::get_if<double>(value)) return *d != 0;
  if (const std::string* s = std::get_if<std::string>(value)) {
    if (equalsIgnoringCase(*s, "true") || equalsIgnoringCase(*s, "yes")) return true;
    const std::optional<double> number = numberInString(*s);
    return number && *number != 0;
  }
  return false;
}

double preferenceDouble(const PreferenceValue* value) {
  if (value == nullptr) return 0;
  if (const bool* b = std::get_if<bool>(value)) return *b ? 1 : 0;
  if (const double* d = std::get_if<double>(value)) return *d;
  if (const std::string* s = std::get_if<std::string>(value)) return numberInString(*s).value_or(0);
  return 0;
}

std::optional<std::string> preferenceString(const PreferenceValue* value) {
  if (value == nullptr) return std::nullopt;
  if (const bool* b = std::get_if<bool>(value)) return std::string(*b ? "1" : "0");
  if (const double* d = std::get_if<double>(value)) return numberText(*d);
  if (const std::string* s = std::get_if<std::string>(value)) return *s;
  return std::nullopt;
}

std::optional<Bytes> preferenceData(const PreferenceValue* value) {
  if (value == nullptr) return std::nullopt;
  if (const Bytes* data = std::get_if<Bytes>(value)) return *data;
  return std::nullopt;
}

}  // namespace tessary
