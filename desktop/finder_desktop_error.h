// The error of every desktop-access operation.
#pragma once

#include <string>
#include <utility>

namespace tessary {

struct FinderDesktopError {
  enum class Kind {
    scriptFailed,          // running a script reported an error; `text` describes it
    invalidConfiguration,  // the client's grid spacing is not greater than zero
    invalidFileURL,        // not a file URL, or a control character in its path
    invalidPosition,       // a placement coordinate is infinite or NaN
    invalidDesktopState,   // the position query answered for another number of items
    invalidScript,         // the text is not a script the desktop host can run
  };

  Kind kind;
  std::string text;  // scriptFailed only: the description of what failed

  static FinderDesktopError scriptFailed(std::string text) {
    return {Kind::scriptFailed, std::move(text)};
  }
  static FinderDesktopError of(Kind kind) { return {kind, {}}; }

  // The same case and, for scriptFailed, the same text.
  friend bool operator==(const FinderDesktopError& a, const FinderDesktopError& b) {
    return a.kind == b.kind && (a.kind != Kind::scriptFailed || a.text == b.text);
  }
};

}  // namespace tessary
