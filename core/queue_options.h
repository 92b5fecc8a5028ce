// The choices that shape the queue, named as the preferences and the command line store and
// spell them: the order and the start corner with its direction. Pure; any thread.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/desktop_model.h"

namespace tessary {

// Every order, the default first.
inline constexpr std::array<SortKey, 5> kAllSortKeys = {
    SortKey::dateAdded, SortKey::name, SortKey::kind, SortKey::dateModified, SortKey::size,
};

// The order's stored name, its enumerator spelled out ("dateModified").
std::string_view sortKeyName(SortKey key);
// The order of a stored name, exactly as sortKeyName spells it; nothing for any other text.
std::optional<SortKey> sortKeyNamed(std::string_view name);

// Every flow, the default first.
inline constexpr std::array<QueueFlow, 8> kAllQueueFlows = {
    QueueFlow::rightTopDownThenLeft,  QueueFlow::rightTopLeftThenDown,
    QueueFlow::leftTopDownThenRight,  QueueFlow::leftTopRightThenDown,
    QueueFlow::rightBottomUpThenLeft, QueueFlow::rightBottomLeftThenUp,
    QueueFlow::leftBottomUpThenRight, QueueFlow::leftBottomRightThenUp,
};

// Where the first slot is, and which way the queue runs from it.
struct FlowShape {
  bool startsRight = true;   // at the right edge, else the left
  bool startsTop = true;     // at the top edge, else the bottom
  bool columnsFirst = true;  // fills a column before the next, else a row before the next
};
FlowShape shapeOf(QueueFlow flow);

// The flow's stored name, its enumerator spelled out ("rightTopDownThenLeft").
std::string_view flowName(QueueFlow flow);
// The flow of a stored name, exactly as flowName spells it; nothing for any other text.
std::optional<QueueFlow> flowNamed(std::string_view name);

// Every choice of the displays that hold a queue, the default first.
inline constexpr std::array<DisplayQueues, 2> kAllDisplayQueues = {DisplayQueues::primary,
                                                                   DisplayQueues::each};

// The choice's stored name: "primary" or "each".
std::string_view displayQueuesName(DisplayQueues displays);
// The choice of a stored name, exactly as displayQueuesName spells it; nothing for any other
// text.
std::optional<DisplayQueues> displayQueuesNamed(std::string_view name);

}  // namespace tessary
