// Reading and writing the lines of the instance channel with nlohmann-json. The parser is
// run with a callback that sees every member name of the top-level object, so a repeated
// member is refused instead of silently keeping the last value.
#include "app/instance_request.h"

#include <set>

#include <nlohmann/json.hpp>

namespace tessary {
namespace {

using nlohmann::json;

// Compares plain ASCII ranges, so the locale plays no part. "show-settings" passes; "Show", "-x"
// and "2up" fail on their first character.
bool isValidCommand(std::string_view command) {
  if (command.empty() || command.size() > kMaxInstanceCommandBytes) return false;
  if (command.front() < 'a' || command.front() > 'z') return false;
  for (char c : command) {
    const bool letter = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-') return false;
  }
  return true;
}

// The top-level object of a line, or nothing when the line is too long, is not one JSON
// object, or repeats a member. The lexer refuses ill-formed UTF-8 in strings.
std::optional<json> parseObject(std::string_view line) {
  // Checked before parsing, so an oversized line costs no parsing work.
  if (line.size() > kMaxInstanceLineBytes) return std::nullopt;
  bool repeated = false;
  std::set<std::string> names;
  const json::parser_callback_t watchNames = [&](int depth, json::parse_event_t event,
                                                 json& parsed) {
    // Depth 1 means the members of the outermost object; names in nested objects are deeper and
    // may repeat. For {"command":"a","command":"b"} the second insert fails and sets the flag.
    if (event == json::parse_event_t::key && depth == 1 &&
        !names.insert(parsed.get<std::string>()).second) {
      repeated = true;
    }
    // Returning false would drop the member from the result; the refusal comes after parsing
    // instead.
    return true;
  };
  json value = json::parse(line.begin(), line.end(), watchNames, /*allow_exceptions=*/false);
  // With exceptions off, malformed text comes back as a discarded value, so this test must precede
  // any use. Valid JSON that is not an object, such as [1], is refused too.
  if (repeated || value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<InstanceRequest> parseInstanceRequest(std::string_view line) {
  const std::optional<json> object = parseObject(line);
  if (!object) return std::nullopt;
  InstanceRequest request;
  for (const auto& [name, value] : object->items()) {
    if (name == "command") {
      if (!value.is_string()) return std::nullopt;
      request.command = value.get<std::string>();
    } else if (name == "arguments") {
      // An empty array is accepted and gives the same request as leaving "arguments" out.
      if (!value.is_array() || value.size() > kMaxInstanceArguments) return std::nullopt;
      for (const json& argument : value) {
        if (!argument.is_string()) return std::nullopt;
        std::string text = argument.get<std::string>();
        if (text.find('\0') != std::string::npos) return std::nullopt;
        request.arguments.push_back(std::move(text));
      }
    } else {
      return std::nullopt;
    }
  }
  // Checked after the loop, so a missing "command", still empty here, is refused by the same test.
  if (!isValidCommand(request.command)) return std::nullopt;
  return request;
}

std::string formatInstanceRequest(const InstanceRequest& request) {
  json object = {{"command", request.command}};
  if (!request.arguments.empty()) object["arguments"] = request.arguments;
  // An indent of -1 keeps the object on one line, and line breaks inside texts are escaped, so the
  // added "\n" is the only raw one and framing holds. With `replace`, ill-formed UTF-8 becomes
  // U+FFFD; the default handler would throw.
  return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<InstanceResponse> parseInstanceResponse(std::string_view line) {
  const std::optional<json> object = parseObject(line);
  if (!object) return std::nullopt;
  const auto ok = object->find("ok");
  const auto message = object->find("message");
  const auto notes = object->find("notes");
  if (ok == object->end() || !ok->is_boolean()) return std::nullopt;
  if (message == object->end() || !message->is_string()) return std::nullopt;
  // The known members are already found and repeats refused, so the count alone exposes a
  // stranger: "ok", "message" and "extra" make 3 where 2 are expected without "notes".
  if (object->size() != (notes == object->end() ? 2u : 3u)) return std::nullopt;
  InstanceResponse response{ok->get<bool>(), message->get<std::string>()};
  if (notes != object->end()) {
    // An empty array is refused: formatInstanceResponse leaves "notes" out when there are none.
    if (!notes->is_array() || notes->empty()) return std::nullopt;
    for (const json& note : *notes) {
      if (!note.is_string()) return std::nullopt;
      response.notes.push_back(note.get<std::string>());
    }
  }
  return response;
}

std::string formatInstanceResponse(const InstanceResponse& response) {
  json object = {{"ok", response.ok}, {"message", response.message}};
  if (!response.notes.empty()) object["notes"] = response.notes;
  return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

void InstanceRequestRouter::add(std::string command, Handler handler) {
  handlers_.insert_or_assign(std::move(command), std::move(handler));
}

InstanceResponse InstanceRequestRouter::handle(const InstanceRequest& request) {
  const auto found = handlers_.find(request.command);
  if (found == handlers_.end()) return {false, "unknown command: " + request.command};
  try {
    // A throwing handler, or an empty Handler, ends in the catch below and becomes a reply, which
    // keeps the promise that handle does not throw.
    return found->second(request);
  } catch (...) {
    return {false, "the command failed"};
  }
}

}  // namespace tessary
