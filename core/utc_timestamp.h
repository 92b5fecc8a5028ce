// The current time as it goes into the name of a file moved aside: UTC, to the second, in
// the ISO 8601 basic form ("20261218T095113Z"), so that such names sort by time. Any thread.
#pragma once

#include <string>

namespace tessary {

std::string utcTimestamp();

}  // namespace tessary
