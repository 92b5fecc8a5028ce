// Times as text, UTC, to the second. Any thread.
#pragma once

#include <string>

#include "core/date.h"

namespace tessary {

// The current time as it goes into the name of a file moved aside: the ISO 8601 basic form
// ("20261218T095113Z"), so that such names sort by time.
std::string utcTimestamp();

// The current time on the system clock.
Date currentDate();

// A date for people: "2026-12-18 09:51:13 UTC"; "?" for one beyond what the system's
// calendar can show.
std::string utcDateText(Date date);

}  // namespace tessary
