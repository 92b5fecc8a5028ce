// The requests one Tessary process sends to the running one, and its replies, over the
// per-user instance channel. Framing: one JSON object per line (UTF-8, ended by "\n"), one
// request and one reply per connection. Requests come from outside the process, so they are
// read strictly. Pure: no I/O; any thread.
//
//   request:  {"command":"show-settings"}  or  {"command":"arrange","arguments":["..."]}
//   reply:    {"ok":true,"message":"..."}  or  {"ok":true,"message":"...","notes":["..."]}
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// The longest line either side accepts, "\n" not counted.
inline constexpr std::size_t kMaxInstanceLineBytes = 64 * 1024;
inline constexpr std::size_t kMaxInstanceCommandBytes = 64;
inline constexpr std::size_t kMaxInstanceArguments = 16;

// The command that asks the running instance to open its settings window.
inline constexpr std::string_view kShowSettingsCommand = "show-settings";

struct InstanceRequest {
  // Lower-case ASCII letters, digits and "-", starting with a letter.
  std::string command;
  // UTF-8 texts without NUL characters.
  std::vector<std::string> arguments;

  friend bool operator==(const InstanceRequest&, const InstanceRequest&) = default;
};

struct InstanceResponse {
  bool ok = false;
  // What the command has to say to the person who sent it (often the status message).
  std::string message;
  // What else the person should know, one line each (the entries an arrangement left out);
  // the command line prints them on stderr.
  std::vector<std::string> notes = {};

  friend bool operator==(const InstanceResponse&, const InstanceResponse&) = default;
};

// Reads one request line (without its "\n"). Nothing unless the line is exactly one JSON
// object with a valid "command" and, optionally, "arguments" (an array of strings), no
// other and no repeated member, within the limits above.
std::optional<InstanceRequest> parseInstanceRequest(std::string_view line);
// One line, "\n" included. REQUIRES: the request is valid as parseInstanceRequest reads it.
std::string formatInstanceRequest(const InstanceRequest& request);

// Reads one reply line (without its "\n"): exactly {"ok": bool, "message": string} and,
// optionally, "notes": an array of strings.
std::optional<InstanceResponse> parseInstanceResponse(std::string_view line);
// One line, "\n" included; "notes" only when there are any. Invalid UTF-8 in the texts is
// replaced, never sent.
std::string formatInstanceResponse(const InstanceResponse& response);

// The side of the running instance that answers requests.
class InstanceRequestHandling {
 public:
  virtual ~InstanceRequestHandling() = default;
  InstanceRequestHandling() = default;
  InstanceRequestHandling(const InstanceRequestHandling&) = delete;
  InstanceRequestHandling& operator=(const InstanceRequestHandling&) = delete;

  // Carries out one parsed request and returns the reply; never throws (a failure is a reply
  // with ok false). Main thread.
  virtual InstanceResponse handle(const InstanceRequest& request) = 0;
};

// Hands each request to the handler registered for its command; an unknown command gets
// {"ok":false,"message":"unknown command: <name>"}.
class InstanceRequestRouter final : public InstanceRequestHandling {
 public:
  using Handler = std::function<InstanceResponse(const InstanceRequest&)>;

  // Registers (or replaces) the handler of one command.
  void add(std::string command, Handler handler);
  InstanceResponse handle(const InstanceRequest& request) override;

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace tessary
