// The exports of the marking screen: a CSV table of the points and a JSON
// array of the feedback with the path, the name and the totals put in.
//
// Each file is written to "<target>.tmp" beside it, flushed and renamed over
// the target, so a failed export leaves the previous one whole. CSV text
// fields that a spreadsheet would take for a formula get a leading "'".
// The CSV writer is our own: the one rule set we need (quote only where
// needed, "\n" line ends) is a dozen lines, and the C CSV library Debian
// ships quotes every field.
#include "view/new/export.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cells.hpp"
#include "lib/util/bridge/escape.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/store/sealed.hpp"
#include "lib/util/store/store.hpp"
#include "model/json.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"

namespace view::new_ {
namespace {

using nlohmann::json;
namespace console = platform::console;

// Points count only as a JSON integer that fits a signed 64-bit number.
std::optional<std::int64_t> counting_points(const json& question) {
  if (!question.is_object()) return std::nullopt;
  auto it = question.find("points");
  if (it == question.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::nullopt;
}

// Sums wrap around like two's complement; done in unsigned arithmetic, where
// wrapping is defined.
std::int64_t wrapping_add(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

// The feedback of an entry, or nothing (with its line) when it is not JSON.
std::optional<json> parse_data(const model::data::ProjectEntries& entry) {
  auto value = model::json::read<json>(entry.data);
  if (!value) {
    console::err_line("Error parsing data string for entry: " + value.error());
    return std::nullopt;
  }
  return std::move(*value);
}

struct CsvRecord {
  std::string name;
  std::string file;
  std::map<std::size_t, std::int64_t> points;
  std::int64_t total = 0;
};

void append_field(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// A text from a student's paper that a spreadsheet would run as a formula is
// shown as text instead.
void append_text_field(std::string& out, std::string_view field) {
  if (!field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos) {
    append_field(out, "'" + std::string(field));
    return;
  }
  append_field(out, field);
}

// Target file of an export: the project folder, the project's stem, the extension.
std::filesystem::path export_path(std::string_view extension) {
  std::string name, folder;
  if (auto* cell = APP_PROJECT.get()) name = cell->read()->name;
  if (auto* cell = APP_CONFIG.get()) folder = cell->read()->project_folder;
  return std::filesystem::path(folder) / (lib::util::project_stem(name) + std::string(extension));
}

// Writes through a temporary sibling; the reason on failure.
std::optional<std::string> write_export(const std::filesystem::path& target, std::string_view text) {
  std::string error;
  auto tmp = target;
  tmp += ".tmp";
  if (lib::util::store::write_through(tmp, target, lib::util::store::bytes_of(text), error) ==
      lib::util::store::Written::Ok)
    return std::nullopt;
  return error;
}

}  // namespace

platform::Expected<std::string> generate_csv_string(const lib::util::Submissions& submissions) {
  std::vector<CsvRecord> records;
  std::size_t columns = 0;
  for (const auto& entry : submissions) {
    auto data = parse_data(*entry);
    if (!data || !data->is_object()) continue;
    CsvRecord record{entry->name, platform::last_name(entry->path), {}, 0};
    auto questions = data->find("questions");
    if (questions != data->end() && questions->is_array()) {
      columns = std::max(columns, questions->size());
      for (std::size_t i = 0; i < questions->size(); ++i) {
        if (auto points = counting_points((*questions)[i])) {
          record.points[i] = *points;
          record.total = wrapping_add(record.total, *points);
        }
      }
    }
    records.push_back(std::move(record));
  }

  std::string out = "Name,Filename,";
  for (std::size_t k = 1; k <= columns; ++k) out += "q" + std::to_string(k) + ",";
  out += "Total Score\n";
  for (const auto& r : records) {
    append_text_field(out, r.name);
    out += ',';
    append_text_field(out, r.file);
    for (std::size_t i = 0; i < columns; ++i) {
      auto it = r.points.find(i);
      out += ',' + std::to_string(it == r.points.end() ? 0 : it->second);
    }
    out += ',' + std::to_string(r.total) + '\n';
  }
  return out;
}

void export_csv(const lib::util::Submissions& submissions) {
  if (submissions.empty()) {
    lib::util::notify("warning", "Don't have any data to export yet.");
    return;
  }
  const auto target = export_path(".csv");
  auto text = generate_csv_string(submissions);
  if (!text) {
    console::err_line("Error generating CSV: " + text.error());
    lib::util::notify("error", "Error generating CSV");
    return;
  }
  if (auto error = write_export(target, *text)) {
    console::err_line("Error writing CSV file: " + *error);
    lib::util::notify("error", "Error writing CSV file: " + lib::util::escape_html(*error));
    return;
  }
  lib::util::notify("success", "<b>" + lib::util::store::notice_path(target) + "</b> CSV Exported successfully");
}

void export_json(const lib::util::Submissions& submissions) {
  if (submissions.empty()) {
    lib::util::notify("warning", "Don't have any data to export yet.");
    return;
  }
  const auto target = export_path(".json");
  json combined = json::array();
  for (const auto& entry : submissions) {
    auto data = parse_data(*entry);
    if (!data) continue;
    if (!data->is_object()) {
      console::err_line("Warning: 'data' field was not a JSON object, could not inject path/name.");
      combined.push_back(std::move(*data));
      continue;
    }
    json& value = *data;
    value["path"] = entry->path;
    value["name"] = entry->name;
    std::int64_t sum = 0;
    if (auto questions = value.find("questions"); questions != value.end() && questions->is_array()) {
      for (const auto& q : *questions)
        if (auto points = counting_points(q)) sum = wrapping_add(sum, *points);
    }
    if (auto overall = value.find("overall"); overall != value.end() && overall->is_object()) {
      (*overall)["total_score"] = sum;
      if (auto raw = overall->find("raw_total"); raw != overall->end() && raw->is_string()) {
        const auto& text = raw->get_ref<const std::string&>();
        std::string maximum;
        if (auto first = text.find('/'); first != std::string::npos)
          maximum = text.substr(first + 1, text.find('/', first + 1) - first - 1);
        *raw = std::to_string(sum) + "/" + maximum;
      }
    }
    combined.push_back(std::move(value));
  }

  std::string text;
  try {
    // nlohmann::json keeps object members in byte order of their keys at every depth.
    text = combined.dump(2, ' ', /*ensure_ascii=*/false, json::error_handler_t::strict);
  } catch (const json::exception& ex) {
    console::err_line(std::string("Error serializing combined data to JSON: ") + ex.what());
    lib::util::notify("error", "Failed to serialize combined data");
    return;
  }
  if (auto error = write_export(target, text)) {
    console::err_line("Error writing JSON file: " + *error);
    lib::util::notify("error", "Error writing JSON file");
    return;
  }
  lib::util::notify("success", "<b>" + lib::util::store::notice_path(target) + "</b> JSON Exported successfully");
}

}  // namespace view::new_
