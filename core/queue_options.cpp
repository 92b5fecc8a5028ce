// The names and shapes of the queue's choices; see queue_options.h.
#include "core/queue_options.h"

namespace tessary {

// Maps the queue's enumerators to their stored names and back, and breaks each flow down into a
// FlowShape. Each reverse lookup walks the matching kAll array and compares against the forward
// function, so a spelling is written in one place only. An enumerator can be read back from its
// name only if it has both a case here and an entry in that array.
std::string_view sortKeyName(SortKey key) {
  switch (key) {
    case SortKey::dateAdded: return "dateAdded";
    case SortKey::name: return "name";
    case SortKey::kind: return "kind";
    case SortKey::dateModified: return "dateModified";
    case SortKey::size: return "size";
  }
  // Reached only by a value that matches no case; the caller then gets an empty view.
  return {};
}

std::optional<SortKey> sortKeyNamed(std::string_view name) {
  for (const SortKey key : kAllSortKeys) {
    if (sortKeyName(key) == name) return key;
  }
  return std::nullopt;
}

// The three flags are startsRight, startsTop and columnsFirst, in that order. For example,
// leftBottomUpThenRight gives {false, false, true}: left edge, bottom edge, columns first.
FlowShape shapeOf(QueueFlow flow) {
  switch (flow) {
    case QueueFlow::rightTopDownThenLeft: return {true, true, true};
    case QueueFlow::rightTopLeftThenDown: return {true, true, false};
    case QueueFlow::leftTopDownThenRight: return {false, true, true};
    case QueueFlow::leftTopRightThenDown: return {false, true, false};
    case QueueFlow::rightBottomUpThenLeft: return {true, false, true};
    case QueueFlow::rightBottomLeftThenUp: return {true, false, false};
    case QueueFlow::leftBottomUpThenRight: return {false, false, true};
    case QueueFlow::leftBottomRightThenUp: return {false, false, false};
  }
  // FlowShape's default members are all true, so an unmatched value takes the same shape as
  // rightTopDownThenLeft.
  return {};
}

std::string_view flowName(QueueFlow flow) {
  switch (flow) {
    case QueueFlow::rightTopDownThenLeft: return "rightTopDownThenLeft";
    case QueueFlow::rightTopLeftThenDown: return "rightTopLeftThenDown";
    case QueueFlow::leftTopDownThenRight: return "leftTopDownThenRight";
    case QueueFlow::leftTopRightThenDown: return "leftTopRightThenDown";
    case QueueFlow::rightBottomUpThenLeft: return "rightBottomUpThenLeft";
    case QueueFlow::rightBottomLeftThenUp: return "rightBottomLeftThenUp";
    case QueueFlow::leftBottomUpThenRight: return "leftBottomUpThenRight";
    case QueueFlow::leftBottomRightThenUp: return "leftBottomRightThenUp";
  }
  return {};
}

std::optional<QueueFlow> flowNamed(std::string_view name) {
  for (const QueueFlow flow : kAllQueueFlows) {
    if (flowName(flow) == name) return flow;
  }
  return std::nullopt;
}

std::string_view displayQueuesName(DisplayQueues displays) {
  switch (displays) {
    case DisplayQueues::primary: return "primary";
    case DisplayQueues::each: return "each";
  }
  return {};
}

std::optional<DisplayQueues> displayQueuesNamed(std::string_view name) {
  for (const DisplayQueues displays : kAllDisplayQueues) {
    if (displayQueuesName(displays) == name) return displays;
  }
  return std::nullopt;
}

}  // namespace tessary
