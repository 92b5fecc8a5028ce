// A point in time on the system clock: seconds since 1970-01-01 UTC as a double.
// Dates are compared for equality and order only.
#pragma once

#include <compare>
#include <limits>

namespace tessary {

struct Date {
  double secondsSince1970 = 0;

  // Later than every real date.
  static constexpr Date distantFuture() { return Date{std::numeric_limits<double>::max()}; }

  friend auto operator<=>(const Date&, const Date&) = default;
  friend bool operator==(const Date&, const Date&) = default;
};

}  // namespace tessary
