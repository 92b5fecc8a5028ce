// Encoding and decoding of the layout snapshot; see snapshot_codec.h.
#include "persistence/snapshot_codec.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "persistence/base64.h"

namespace tessary {
namespace {

constexpr const char* kBookmarkData = "bookmarkData";
constexpr const char* kAbsoluteURL = "absoluteURL";
constexpr const char* kX = "x";
constexpr const char* kY = "y";

std::optional<double> finiteNumber(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<StoredSnapshotPosition> decodeRecord(const nlohmann::json& element) {
  if (!element.is_object()) return std::nullopt;

  std::optional<Bytes> bookmark;
  if (const auto it = element.find(kBookmarkData); it != element.end() && !it->is_null()) {
    if (!it->is_string()) return std::nullopt;
    bookmark = base64Decode(it->get_ref<const std::string&>());
    if (!bookmark) return std::nullopt;
  }

  const auto url = element.find(kAbsoluteURL);
  if (url == element.end() || !url->is_string()) return std::nullopt;
  std::optional<URL> parsed = URL::parse(url->get_ref<const std::string&>());
  if (!parsed) return std::nullopt;

  const std::optional<double> x = finiteNumber(element, kX);
  const std::optional<double> y = finiteNumber(element, kY);
  if (!x || !y) return std::nullopt;
  return StoredSnapshotPosition{std::move(bookmark), std::move(*parsed), *x, *y};
}

}  // namespace

std::optional<std::string> encodeSnapshot(const std::vector<StoredSnapshotPosition>& records) {
  nlohmann::json array = nlohmann::json::array();
  for (const StoredSnapshotPosition& record : records) {
    if (!std::isfinite(record.x) || !std::isfinite(record.y)) return std::nullopt;
    nlohmann::json object = {{kAbsoluteURL, record.absoluteURL.absoluteString()},
                             {kX, record.x},
                             {kY, record.y}};
    if (record.bookmarkData) object[kBookmarkData] = base64Encode(*record.bookmarkData);
    array.push_back(std::move(object));
  }
  try {
    return array.dump();
  } catch (const nlohmann::json::type_error&) {
    return std::nullopt;  // a URL text that is not UTF-8; URL never holds one
  }
}

std::optional<std::vector<StoredSnapshotPosition>> decodeSnapshot(std::string_view text) {
  const nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr,
                                                      /*allow_exceptions=*/false);
  if (!parsed.is_array()) return std::nullopt;
  std::vector<StoredSnapshotPosition> records;
  records.reserve(parsed.size());
  for (const nlohmann::json& element : parsed) {
    std::optional<StoredSnapshotPosition> record = decodeRecord(element);
    if (!record) return std::nullopt;
    records.push_back(std::move(*record));
  }
  return records;
}

}  // namespace tessary
