/*
 * Reads the system clock and writes times as UTC text. Both text functions share one formatter,
 * which answers "?" when the conversion fails.
 */
#include "core/utc_timestamp.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace tessary {

namespace {

std::string formatted(std::time_t time, const char* format) {
  // gmtime_r fills this local struct, so concurrent calls share no buffer.
  std::tm utc{};
  if (::gmtime_r(&time, &utc) == nullptr) return "?";
  char text[64];
  if (std::strftime(text, sizeof text, format, &utc) == 0) return "?";
  return text;
}

}  // namespace

Date currentDate() {
  return Date{std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                  .count()};
}

std::string utcTimestamp() {
  return formatted(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()),
                   "%Y%m%dT%H%M%SZ");
}

std::string utcDateText(Date date) {
  // Rounds down, since the cast below cuts toward zero: -0.5 becomes -1, shown as 23:59:59.
  const double seconds = std::floor(date.secondsSince1970);
  // Within what time_t and the calendar hold (some hundred billion years either way).
  if (!(std::fabs(seconds) < 1e15)) return "?";
  return formatted(static_cast<std::time_t>(seconds), "%Y-%m-%d %H:%M:%S UTC");
}

}  // namespace tessary
