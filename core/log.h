// The diagnostic log seam. Each component logs under its own category ("controller",
// "monitor"); only the levels info and error exist. Messages are already formatted.
#pragma once

#include <string>
#include <string_view>

namespace tessary {

enum class LogLevel { info, error };

class LogSink {
 public:
  virtual ~LogSink() = default;
  LogSink() = default;
  LogSink(const LogSink&) = delete;
  LogSink& operator=(const LogSink&) = delete;

  // Records one entry. Never fails: a sink that cannot write drops the entry. May be called
  // from any thread; implementations serialise internally.
  virtual void write(LogLevel level, std::string_view category, std::string_view message) = 0;
};

// The fixed reverse-domain identifier of the program: the log subsystem, the preferences
// domain name and the base of every identifier derived from it.
inline constexpr std::string_view kAppIdentifier = "org.tessary.Tessary";

}  // namespace tessary
