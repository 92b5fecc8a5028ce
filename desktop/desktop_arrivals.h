// The seam through which the Desktop monitor tells the date-added record that an entry was
// created in, or moved into, the watched folder.
#pragma once

#include <string>

#include "core/date.h"

namespace tessary {

class DesktopArrivalRecording {
 public:
  virtual ~DesktopArrivalRecording() = default;
  DesktopArrivalRecording() = default;
  DesktopArrivalRecording(const DesktopArrivalRecording&) = delete;
  DesktopArrivalRecording& operator=(const DesktopArrivalRecording&) = delete;

  // The entry at path (absolute) joined the Desktop folder at `when`. Never fails: a record
  // that cannot be written is dropped. Called on the monitor's thread; implementations
  // serialise internally.
  virtual void entryArrived(const std::string& path, Date when) = 0;
};

}  // namespace tessary
