/*
 * Reads a feedback text strictly as JSON, then takes its questions' points and its overall total
 * score and raw total leniently, leaving a wrongly shaped field absent. The lookups go through
 * member and counting_integer; points_sum later adds the points read here.
 */
#include "model/feedback.hpp"

#include <limits>
#include <utility>

#include "model/json.hpp"

namespace model::data {

namespace {

using nlohmann::json;

// An integer that fits a signed 64-bit number; anything else does not count.
std::optional<std::int64_t> counting_integer(const json& v) {
  // An unsigned value above the i64 maximum, such as 2^63, is dropped rather than wrapped to a
  // negative.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

const json* member(const json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::int64_t Feedback::points_sum() const {
  // Unsigned arithmetic, where wrapping is defined.
  std::uint64_t sum = 0;
  if (question_points)
    for (const auto& points : *question_points)
      if (points) sum += static_cast<std::uint64_t>(*points);
  return static_cast<std::int64_t>(sum);
}

platform::Expected<Feedback> read_feedback(std::string_view text) {
  auto value = model::json::read<json>(text);
  if (!value) return platform::Error{value.error()};
  Feedback feedback;
  feedback.value = std::move(*value);
  // A missing or non-array questions leaves question_points empty, while an empty array gives an
  // empty vector.
  if (const json* questions = member(feedback.value, "questions"); questions && questions->is_array()) {
    auto& points = feedback.question_points.emplace();
    points.reserve(questions->size());
    for (const auto& question : *questions) {
      const json* p = member(question, "points");
      // Every question gets a slot, even one without points, so indexes match the questions.
      points.push_back(p ? counting_integer(*p) : std::nullopt);
    }
  }
  if (const json* overall = member(feedback.value, "overall"); overall && overall->is_object()) {
    feedback.has_overall = true;
    // A wrongly shaped total_score stays absent, yet has_overall is already true.
    if (const json* total = member(*overall, "total_score")) feedback.total_score = counting_integer(*total);
    if (const json* raw = member(*overall, "raw_total"); raw && raw->is_string()) feedback.raw_total = raw->get<std::string>();
  }
  return feedback;
}

}  // namespace model::data
