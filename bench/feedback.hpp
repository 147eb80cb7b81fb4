// The feedback text a benchmark gives each marked entry: 20 questions with long
// comments and an overall score, about 10 KB, as the service sends it.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

inline std::string feedback_text(std::size_t i) {
  std::string text = R"({"questions":[)";
  for (int q = 0; q < 20; ++q) {
    if (q) text += ",";
    text += R"({"number":)" + std::to_string(q + 1) + R"(,"points":3,"comment":")" + std::string(480, 'a' + q % 26) +
            R"("})";
  }
  text += R"(],"overall":{"total_score":60,"raw_total":"60/80","comment":"entry )" + std::to_string(i) + R"("}})";
  return text;
}

}  // namespace bench
