// Encoding and decoding of the layout snapshot; see snapshot_codec.h.
#include "persistence/snapshot_codec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <nlohmann/json.hpp>

#include "persistence/base64.h"

namespace tessary {
namespace {

// Turns saved icon layouts into JSON text and back, for a single snapshot, a timed history and a
// list of layouts by geometry. Text is written by hand but read through nlohmann::json. The
// history and geometry formats wrap the same array of records as the snapshot, so they reuse
// encodeSnapshot for writing and decodeRecords for reading. Both directions are all or nothing:
// the first value that has no valid form makes the whole call return nullopt, so a caller never
// gets part of a layout.
constexpr const char* kBookmarkData = "bookmarkData";
constexpr const char* kAbsoluteURL = "absoluteURL";
constexpr const char* kX = "x";
constexpr const char* kY = "y";

// Accepts integers too, so a stored 1 reads as 1.0. The type is checked before get, which would
// throw on a string; an absent member, another type and a non-finite value look the same to the
// caller.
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
  // A missing or null bookmark is normal and leaves the record with just its URL. One that is
  // present but is not a string, or not valid base64, refuses the record instead of being dropped.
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

namespace {

// A JSON string of text; false for text that is not ASCII, which no URL holds (URL escapes
// every other byte) and JSON would need in UTF-8.
bool appendString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char c : text) {
    // char may be signed, and then a byte such as 0xC3 would be negative: it would pass the first
    // test and be taken for a control character by the second.
    const auto byte = static_cast<unsigned char>(c);
    // out keeps the part already appended, so callers must give up their text on false, as the
    // encoders here do by returning nullopt.
    if (byte >= 0x80) return false;
    if (byte < 0x20) {
      out.append("\\u00").push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
      continue;
    }
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return true;
}

// The shortest JSON number that reads back to value, with ".0" after a whole number (so -0
// keeps its sign). REQUIRES: value is finite.
void appendNumber(std::string& out, double value) {
  // The shortest form of a double takes at most 24 characters, as in -1.7976931348623157e+308, so
  // the conversion cannot run out of room and its error code needs no check.
  char buffer[40];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  out.append(text);
  // 1840 becomes "1840.0", while 105.5 and 1e+30 stay as they are. An infinite value would come
  // out as "inf.0", which is not JSON.
  if (text.find_first_of(".e") == std::string_view::npos) out.append(".0");
}

}  // namespace

std::optional<std::string> encodeSnapshot(const std::vector<StoredSnapshotPosition>& records) {
  // An estimate for reserve, starting with the two brackets; a wrong guess costs a reallocation
  // and not correctness. Base64 turns each started group of three bytes into four characters, so 4
  // bytes count as (4 + 2) / 3 * 4 = 8.
  std::size_t size = 2;
  for (const StoredSnapshotPosition& record : records) {
    if (!std::isfinite(record.x) || !std::isfinite(record.y)) return std::nullopt;
    size += record.absoluteURL.absoluteString().size() + 80;
    if (record.bookmarkData) size += (record.bookmarkData->size() + 2) / 3 * 4 + 20;
  }
  // The members in the order of their names, as a JSON library writes an object.
  std::string out;
  out.reserve(size);
  out.push_back('[');
  for (const StoredSnapshotPosition& record : records) {
    // The length is 1 while only the bracket is there, so the first record gets no comma.
    if (out.size() > 1) out.push_back(',');
    out.append("{\"").append(kAbsoluteURL).append("\":");
    if (!appendString(out, record.absoluteURL.absoluteString())) return std::nullopt;
    if (record.bookmarkData) {
      out.append(",\"").append(kBookmarkData).append("\":\"");
      // Needs no escaping: the base64 alphabet has neither quotes nor backslashes.
      out.append(base64Encode(*record.bookmarkData));
      out.push_back('"');
    }
    out.append(",\"").append(kX).append("\":");
    appendNumber(out, record.x);
    out.append(",\"").append(kY).append("\":");
    appendNumber(out, record.y);
    out.push_back('}');
  }
  out.push_back(']');
  return out;
}

namespace {

std::optional<std::vector<StoredSnapshotPosition>> decodeRecords(const nlohmann::json& parsed) {
  // Also catches text that failed to parse, which arrives as a discarded value and is no array. An
  // empty array is valid and gives an empty list, not nullopt.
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

constexpr const char* kTime = "time";
constexpr const char* kLayout = "layout";
constexpr const char* kGeometry = "geometry";

}  // namespace

std::optional<std::vector<StoredSnapshotPosition>> decodeSnapshot(std::string_view text) {
  // With exceptions off, malformed text yields a discarded value instead of a throw, and
  // decodeRecords refuses it.
  return decodeRecords(nlohmann::json::parse(text.begin(), text.end(), nullptr,
                                             /*allow_exceptions=*/false));
}

std::optional<std::string> encodeLayoutHistory(const std::vector<StoredLayout>& layouts) {
  std::string out = "[";
  for (const StoredLayout& layout : layouts) {
    if (out.size() > 1) out.push_back(',');
    out.append("{\"").append(kLayout).append("\":");
    const std::optional<std::string> records = encodeSnapshot(layout.records);
    if (!records) return std::nullopt;
    // encodeSnapshot returns a complete JSON array, so it is pasted in as a value without quoting.
    out.append(*records);
    out.append(",\"").append(kTime).append("\":");
    if (!layout.time) {
      out.append("null");
    } else if (std::isfinite(layout.time->secondsSince1970)) {
      appendNumber(out, layout.time->secondsSince1970);
    } else {
      return std::nullopt;
    }
    out.push_back('}');
  }
  out.push_back(']');
  return out;
}

std::optional<std::vector<StoredLayout>> decodeLayoutHistory(std::string_view text) {
  const nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr,
                                                      /*allow_exceptions=*/false);
  if (!parsed.is_array()) return std::nullopt;
  std::vector<StoredLayout> layouts;
  layouts.reserve(parsed.size());
  for (const nlohmann::json& element : parsed) {
    if (!element.is_object()) return std::nullopt;
    const auto layout = element.find(kLayout);
    if (layout == element.end()) return std::nullopt;
    std::optional<std::vector<StoredSnapshotPosition>> records = decodeRecords(*layout);
    if (!records) return std::nullopt;
    std::optional<Date> time;
    // Absent and null are sorted out before finiteNumber is asked, because its nullopt could not
    // tell "no time" from a time of the wrong type, which must refuse the history.
    if (const auto found = element.find(kTime); found != element.end() && !found->is_null()) {
      const std::optional<double> seconds = finiteNumber(element, kTime);
      if (!seconds) return std::nullopt;
      time = Date{*seconds};
    }
    layouts.push_back(StoredLayout{time, std::move(*records)});
  }
  return layouts;
}

std::optional<std::string> encodeGeometryLayouts(
    const std::vector<StoredGeometryLayout>& layouts) {
  std::string out = "[";
  for (const StoredGeometryLayout& layout : layouts) {
    if (out.size() > 1) out.push_back(',');
    out.append("{\"").append(kGeometry).append("\":");
    // Entries are written in the order given, and decoding keeps that order, so a list with the
    // newest geometry first stays so.
    if (!appendString(out, layout.geometry)) return std::nullopt;
    out.append(",\"").append(kLayout).append("\":");
    const std::optional<std::string> records = encodeSnapshot(layout.records);
    if (!records) return std::nullopt;
    out.append(*records);
    out.push_back('}');
  }
  out.push_back(']');
  return out;
}

std::optional<std::vector<StoredGeometryLayout>> decodeGeometryLayouts(std::string_view text) {
  const nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr,
                                                      /*allow_exceptions=*/false);
  if (!parsed.is_array()) return std::nullopt;
  std::vector<StoredGeometryLayout> layouts;
  layouts.reserve(parsed.size());
  for (const nlohmann::json& element : parsed) {
    if (!element.is_object()) return std::nullopt;
    const auto geometry = element.find(kGeometry);
    if (geometry == element.end() || !geometry->is_string()) return std::nullopt;
    const std::string& name = geometry->get_ref<const std::string&>();
    // Mirrors the encoder, which refuses such names: a list read with one could not be written
    // again. Masking the bit works whether char is signed or not.
    if (std::any_of(name.begin(), name.end(), [](char c) { return (c & 0x80) != 0; })) {
      return std::nullopt;
    }
    const auto layout = element.find(kLayout);
    if (layout == element.end()) return std::nullopt;
    std::optional<std::vector<StoredSnapshotPosition>> records = decodeRecords(*layout);
    if (!records) return std::nullopt;
    // name refers into parsed, which ends with this function, so the entry takes its own copy.
    layouts.push_back(
        StoredGeometryLayout{name, std::move(*records)});
  }
  return layouts;
}

}  // namespace tessary
