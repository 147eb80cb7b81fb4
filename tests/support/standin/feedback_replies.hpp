// Feedback replies a marking job's fetch may meet besides the service's own:
// error pages of a proxy or a captive portal, JSON that is not an object, and a
// reset. Only a JSON object is feedback, whatever its status.
#pragma once

#include <ostream>

namespace standin {

struct FeedbackReply {
  const char* name;
  int status;
  const char* body;  // nullptr: the connection is reset
  const char* content_type;
  bool taken;
};

inline void PrintTo(const FeedbackReply& c, std::ostream* os) { *os << c.name; }

inline constexpr FeedbackReply kFeedbackReplies[] = {
    {"html_502", 502, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html", false},
    {"page_200", 200, "<!DOCTYPE html><title>Sign in to the network</title>", "text/html", false},
    {"json_array", 200, R"([{"overall":{"total_score":7}}])", "application/json", false},
    {"reset", 200, nullptr, "", false},
    {"json_object_404", 404, R"({"overall":{"total_score":2}})", "application/json", true},
};

}  // namespace standin
