// The settings store and the layout snapshot store on the preferences domain; see
// settings_store.h. Main thread only.
#include "persistence/settings_store.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/queue_options.h"
#include "persistence/snapshot_codec.h"
#include "persistence/string_list.h"

namespace tessary {
namespace {

constexpr std::string_view kSortKey = "sortKey";
constexpr std::string_view kFlow = "flow";
constexpr std::string_view kDisplays = "displays";
constexpr std::string_view kFillGaps = "fillGaps";
constexpr std::string_view kAutomaticallyArrange = "automaticallyArrange";
constexpr std::string_view kFinderLayoutConfirmed = "finderLayoutConfirmed";
constexpr std::string_view kArrangeMountedVolumes = "arrangeMountedVolumes";
constexpr std::string_view kGridSpacing = "gridSpacing";
constexpr std::string_view kColumnSpacing = "columnSpacing";
constexpr std::string_view kPinnedItems = "pinnedItems";
constexpr std::string_view kExcludedPatterns = "excludedPatterns";
constexpr std::string_view kLayoutSnapshot = "layoutSnapshot";
constexpr std::string_view kLayoutHistory = "layoutHistory";
constexpr std::string_view kGeometryLayouts = "geometryLayouts";


// A stored false must not be taken for a missing key, so presence is asked first.
bool boolOr(PreferencesDomain& defaults, std::string_view key, bool missing) {
  return defaults.hasObject(key) ? defaults.boolForKey(key) : missing;
}

double doubleOr(PreferencesDomain& defaults, std::string_view key, double missing) {
  return defaults.hasObject(key) ? defaults.doubleForKey(key) : missing;
}

std::optional<std::vector<StoredSnapshotPosition>> decodedSnapshot(const std::optional<Bytes>& data) {
  if (!data) return std::nullopt;
  return decodeSnapshot(
      std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

// The stored history; when it is missing, cannot be read or is empty, the snapshot alone
// (when it holds any icon), without a time.
std::vector<StoredLayout> historyOr(const std::optional<Bytes>& history,
                                    const std::optional<Bytes>& snapshot) {
  if (history) {
    std::optional<std::vector<StoredLayout>> layouts = decodeLayoutHistory(
        std::string_view(reinterpret_cast<const char*>(history->data()), history->size()));
    if (layouts && !layouts->empty()) return std::move(*layouts);
  }
  std::optional<std::vector<StoredSnapshotPosition>> records = decodedSnapshot(snapshot);
  if (!records || records->empty()) return {};
  return {StoredLayout{std::nullopt, std::move(*records)}};
}

// A stored list; a missing or unreadable one is empty.
std::vector<std::string> listOr(PreferencesDomain& defaults, std::string_view key) {
  const std::optional<std::string> text = defaults.stringForKey(key);
  if (!text) return {};
  return decodeStringList(*text).value_or(std::vector<std::string>{});
}

// The stored layouts per geometry; none when there are none or they cannot be read.
std::vector<StoredGeometryLayout> geometryLayoutsOf(const std::optional<Bytes>& data) {
  if (!data) return {};
  std::optional<std::vector<StoredGeometryLayout>> layouts = decodeGeometryLayouts(
      std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
  if (!layouts) return {};
  return std::move(*layouts);
}

// The larger of value and minimum; a value that is not a number gives the minimum.
double atLeast(double value, double minimum) {
  return std::isnan(value) ? minimum : std::max(value, minimum);
}

}  // namespace

AppSettings SettingsStore::loadSettings() const {
  AppSettings settings;
  // An order this version does not name (or none) reads as the default.
  if (const std::optional<std::string> key = defaults_->stringForKey(kSortKey)) {
    settings.sortKey = sortKeyNamed(*key).value_or(SortKey::dateAdded);
  }
  // A flow this version does not name (or none) reads as the default.
  if (const std::optional<std::string> flow = defaults_->stringForKey(kFlow)) {
    settings.flow = flowNamed(*flow).value_or(QueueFlow::rightTopDownThenLeft);
  }
  // A choice this version does not name (or none) reads as the primary display alone.
  if (const std::optional<std::string> displays = defaults_->stringForKey(kDisplays)) {
    settings.displays = displayQueuesNamed(*displays).value_or(DisplayQueues::primary);
  }
  settings.fillGaps = boolOr(*defaults_, kFillGaps, true);
  settings.automaticallyArrange = boolOr(*defaults_, kAutomaticallyArrange, false);
  settings.finderLayoutConfirmed = boolOr(*defaults_, kFinderLayoutConfirmed, false);
  settings.arrangeMountedVolumes = boolOr(*defaults_, kArrangeMountedVolumes, true);
  settings.gridSpacing = atLeast(doubleOr(*defaults_, kGridSpacing, 112), kMinimumGridSpacing);
  settings.columnSpacing =
      atLeast(doubleOr(*defaults_, kColumnSpacing, 130), kMinimumColumnSpacing);
  settings.pinnedItems = listOr(*defaults_, kPinnedItems);
  settings.excludedPatterns = listOr(*defaults_, kExcludedPatterns);
  return settings;
}

void SettingsStore::saveSettings(const AppSettings& settings) const {
  defaults_->setString(kSortKey, sortKeyName(settings.sortKey));
  defaults_->setString(kFlow, flowName(settings.flow));
  defaults_->setString(kDisplays, displayQueuesName(settings.displays));
  defaults_->setBool(kFillGaps, settings.fillGaps);
  defaults_->setBool(kAutomaticallyArrange, settings.automaticallyArrange);
  defaults_->setBool(kFinderLayoutConfirmed, settings.finderLayoutConfirmed);
  defaults_->setBool(kArrangeMountedVolumes, settings.arrangeMountedVolumes);
  defaults_->setDouble(kGridSpacing, settings.gridSpacing);
  defaults_->setDouble(kColumnSpacing, settings.columnSpacing);
  // An empty list that was never stored stays unwritten, so that preferences without pins
  // or exclusions stay as they were.
  for (const auto& [key, list] : {std::pair{kPinnedItems, &settings.pinnedItems},
                                  std::pair{kExcludedPatterns, &settings.excludedPatterns}}) {
    if (!list->empty() || defaults_->hasObject(key)) defaults_->setString(key, encodeStringList(*list));
  }
}

std::vector<StoredSnapshotPosition> SettingsStore::recordsOf(const PositionMap& positions) const {
  std::vector<StoredSnapshotPosition> records;
  records.reserve(positions.size());
  for (const auto& [url, point] : positions) {
    std::optional<Bytes> bookmark;
    try {
      bookmark = bookmarks_->createBookmark(url);
    } catch (const std::exception&) {
      // The record keeps its plain URL, which a restore falls back to.
    }
    records.push_back(StoredSnapshotPosition{std::move(bookmark), url, point.x, point.y});
  }
  return records;
}

void SettingsStore::saveSnapshot(const PositionMap& snapshot) {
  std::vector<StoredSnapshotPosition> records = recordsOf(snapshot);
  const std::optional<std::string> text = encodeSnapshot(records);
  if (!text) return;  // a coordinate with no JSON form: the previous snapshot stays
  std::optional<Bytes> replaced = defaults_->dataForKey(kLayoutSnapshot);
  try {
    defaults_->setData(kLayoutSnapshot, Bytes(text->begin(), text->end()));
  } catch (const std::system_error&) {
    // The previous snapshot stays, as the domain leaves it whole.
    return;
  }
  std::optional<Bytes> replacedHistory = defaults_->dataForKey(kLayoutHistory);
  std::vector<StoredLayout> history = historyOr(replacedHistory, replaced);
  history.insert(history.begin(), StoredLayout{clock_(), std::move(records)});
  if (history.size() > kLayoutHistoryLength) history.resize(kLayoutHistoryLength);
  replacedSnapshot_ = std::move(replaced);
  replacedHistory_.reset();
  if (const std::optional<std::string> historyText = encodeLayoutHistory(history)) {
    try {
      defaults_->setData(kLayoutHistory, Bytes(historyText->begin(), historyText->end()));
      replacedHistory_ = std::move(replacedHistory);
    } catch (const std::system_error&) {
      // The history stays as it was; the snapshot, the one a restore reads, is saved.
    }
  }
}

void SettingsStore::revertLastSave() {
  if (replacedHistory_) {
    std::optional<Bytes> history = std::move(*replacedHistory_);
    replacedHistory_.reset();
    try {
      if (history) {
        defaults_->setData(kLayoutHistory, *history);
      } else if (const std::optional<std::string> empty = encodeLayoutHistory({})) {
        defaults_->setData(kLayoutHistory, Bytes(empty->begin(), empty->end()));
      }
    } catch (const std::system_error&) {
      // The domain leaves the stored history whole when it cannot write.
    }
  }
  if (!replacedSnapshot_) return;
  std::optional<Bytes> replaced = std::move(*replacedSnapshot_);
  replacedSnapshot_.reset();
  try {
    if (replaced) {
      defaults_->setData(kLayoutSnapshot, *replaced);
    } else if (const std::optional<std::string> empty = encodeSnapshot({})) {
      defaults_->setData(kLayoutSnapshot, Bytes(empty->begin(), empty->end()));
    }
  } catch (const std::system_error&) {
    // The domain leaves the stored snapshot whole when it cannot write.
  }
}

std::optional<PositionMap> SettingsStore::loadSnapshot() {
  const std::optional<std::vector<StoredSnapshotPosition>> records =
      decodedSnapshot(defaults_->dataForKey(kLayoutSnapshot));
  if (!records) return std::nullopt;
  return positionsOf(*records);
}

std::vector<LayoutHistoryEntry> SettingsStore::layoutHistory() const {
  std::vector<LayoutHistoryEntry> entries;
  for (const StoredLayout& layout : historyOr(defaults_->dataForKey(kLayoutHistory),
                                              defaults_->dataForKey(kLayoutSnapshot))) {
    entries.push_back(LayoutHistoryEntry{layout.time, layout.records.size()});
  }
  return entries;
}

PositionMap SettingsStore::loadLayout(std::size_t number) {
  const std::vector<StoredLayout> history =
      historyOr(defaults_->dataForKey(kLayoutHistory), defaults_->dataForKey(kLayoutSnapshot));
  if (number == 0 || number > history.size()) throw NoSuchLayout{number, history.size()};
  // The newest is the stored snapshot, as a restore of the last layout reads it.
  if (number == 1) {
    if (std::optional<PositionMap> snapshot = loadSnapshot()) return std::move(*snapshot);
  }
  return positionsOf(history[number - 1].records);
}

std::optional<std::string> SettingsStore::lastArrangedGeometry() const {
  std::vector<StoredGeometryLayout> layouts =
      geometryLayoutsOf(defaults_->dataForKey(kGeometryLayouts));
  if (layouts.empty()) return std::nullopt;
  return std::move(layouts.front().geometry);
}

std::optional<PositionMap> SettingsStore::geometryLayout(std::string_view geometry) const {
  for (const StoredGeometryLayout& layout :
       geometryLayoutsOf(defaults_->dataForKey(kGeometryLayouts))) {
    if (layout.geometry == geometry) return positionsOf(layout.records);
  }
  return std::nullopt;
}

void SettingsStore::saveGeometryLayout(const std::string& geometry, const PositionMap& layout) {
  std::vector<StoredGeometryLayout> layouts =
      geometryLayoutsOf(defaults_->dataForKey(kGeometryLayouts));
  if (!layouts.empty() && layouts.front().geometry == geometry &&
      positionsOf(layouts.front().records) == layout) {
    return;
  }
  std::erase_if(layouts, [&](const StoredGeometryLayout& kept) { return kept.geometry == geometry; });
  layouts.insert(layouts.begin(), StoredGeometryLayout{geometry, recordsOf(layout)});
  if (layouts.size() > kGeometryLayoutCount) layouts.resize(kGeometryLayoutCount);
  const std::optional<std::string> text = encodeGeometryLayouts(layouts);
  if (!text) return;  // a coordinate or a name with no form in the text: as it was
  try {
    defaults_->setData(kGeometryLayouts, Bytes(text->begin(), text->end()));
  } catch (const std::system_error&) {
    // The domain leaves the stored value whole when it cannot write.
  }
}

PositionMap SettingsStore::positionsOf(const std::vector<StoredSnapshotPosition>& records) const {
  // Where two records name the same URL, one whose bookmark led to it wins over one that
  // fell back to its stored URL; otherwise the earlier record wins.
  PositionMap positions;
  std::vector<const StoredSnapshotPosition*> fallbacks;
  for (const StoredSnapshotPosition& record : records) {
    std::optional<ResolvedBookmark> resolved;
    if (record.bookmarkData) resolved = bookmarks_->resolveBookmark(*record.bookmarkData);
    if (resolved) {
      positions.try_emplace(resolved->url, Point{record.x, record.y});
    } else {
      fallbacks.push_back(&record);
    }
  }
  for (const StoredSnapshotPosition* record : fallbacks) {
    positions.try_emplace(record->absoluteURL, Point{record->x, record->y});
  }
  return positions;
}

}  // namespace tessary
