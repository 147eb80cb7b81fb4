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
#include "model/feedback.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"

namespace view::new_ {
namespace {

using nlohmann::json;
namespace console = platform::console;

// The feedback of an entry, or nothing (with its line) when it is not JSON.
std::optional<model::data::Feedback> read_data(const model::data::ProjectEntries& entry) {
  auto feedback = model::data::read_feedback(entry.data);
  if (!feedback) {
    console::err_line("Error parsing data string for entry: " + feedback.error());
    return std::nullopt;
  }
  return std::move(*feedback);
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

// Whether two paths name one folder: written alike, or the same folder on disk.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto normal = [](const std::filesystem::path& p) { return (p / "x").lexically_normal().parent_path(); };
  if (normal(a) == normal(b)) return true;
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

// Target file of an export: the project folder, the name of the project's own
// file there ("Essay 1 (2).vxp" gives "Essay 1 (2)"), else the project's stem,
// then the extension. Two projects of one title so keep their exports apart.
std::filesystem::path export_path(std::string_view extension) {
  std::string name, folder;
  std::optional<lib::util::ProjectIds> ids;
  if (auto* cell = APP_PROJECT.get()) {
    auto open = cell->read();
    name = open->name;
    ids = lib::util::ids_of(*open);
  }
  if (auto* cell = APP_CONFIG.get()) folder = cell->read()->project_folder;
  std::string stem = lib::util::project_stem(name);
  if (auto own = ids ? lib::util::own_project_file(*ids) : std::nullopt;
      own && same_folder(own->parent_path(), folder)) {
    const std::string file = own->filename().native();
    stem = file.substr(0, file.rfind('.'));
  }
  return std::filesystem::path(folder) / (stem + std::string(extension));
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
    auto feedback = read_data(*entry);
    if (!feedback || !feedback->value.is_object()) continue;
    CsvRecord record{entry->name, platform::last_name(entry->path), {}, feedback->points_sum()};
    if (const auto& points = feedback->question_points) {
      columns = std::max(columns, points->size());
      for (std::size_t i = 0; i < points->size(); ++i)
        if (auto p = (*points)[i]) record.points[i] = *p;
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
    auto feedback = read_data(*entry);
    if (!feedback) continue;
    json& value = feedback->value;
    if (!value.is_object()) {
      console::err_line("Warning: 'data' field was not a JSON object, could not inject path/name.");
      combined.push_back(std::move(value));
      continue;
    }
    value["path"] = entry->path;
    value["name"] = entry->name;
    const std::int64_t sum = feedback->points_sum();
    if (feedback->has_overall) {
      json& overall = value["overall"];
      overall["total_score"] = sum;
      if (const auto& raw = feedback->raw_total) {
        std::string maximum;
        if (auto first = raw->find('/'); first != std::string::npos)
          maximum = raw->substr(first + 1, raw->find('/', first + 1) - first - 1);
        overall["raw_total"] = std::to_string(sum) + "/" + maximum;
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
