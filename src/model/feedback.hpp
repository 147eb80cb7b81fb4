// The feedback of a marked submission (the entry's `data` text), read in one place
// for every use: the table's Sync, the CSV export and the JSON export.
//
//   auto feedback = model::data::read_feedback(entry.data);
//   if (!feedback) console::err_line("Error parsing data string for entry: " + feedback.error());
//   std::int64_t score = feedback->total_score.value_or(0);
//   for (auto points : feedback->question_points.value_or({})) ...   // a question each
//
// The text must be JSON (the strict reader of model/json.hpp: an error never
// quotes the text, and a text nested deeper than model::json::kMaxDepth is not
// JSON); within it the fields are taken leniently, a field of another
// shape counting as absent, never as an error:
//
//   field                  taken when                        read into
//   questions              an array, in an object            question_points (one a question)
//   questions[i].points    an integer within i64             question_points[i]
//   overall                an object, in an object           has_overall
//   overall.total_score    an integer within i64             total_score
//   overall.raw_total      a string                          raw_total
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.hpp"

namespace model::data {

struct Feedback {
  nlohmann::json value;  // the whole text as read, any JSON value
  std::optional<std::vector<std::optional<std::int64_t>>> question_points;
  bool has_overall = false;
  std::optional<std::int64_t> total_score;
  std::optional<std::string> raw_total;

  // The sum of the points that count; it wraps around like two's complement.
  std::int64_t points_sum() const;
};

platform::Expected<Feedback> read_feedback(std::string_view text);

}  // namespace model::data
