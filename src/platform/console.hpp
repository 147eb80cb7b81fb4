// The program's console lines: traces on standard output, failures on standard
// error. Each call writes its text whole and flushes, so lines of the two streams
// keep the order they were written in.
//
//   platform::console::out_line("Project Saved");
//   platform::console::out("fetch_class 0 items=");   // the next text continues the line
//   platform::console::err_line("fetch_mark error: " + error);
#pragma once

#include <string>
#include <string_view>

namespace platform::console {

void out(std::string_view text);
void out_line(std::string_view text);
void err(std::string_view text);
void err_line(std::string_view text);

// Test seam: while set, texts are appended to these strings instead of being
// written to the streams (nullptr: that stream as usual). Safe to use while
// other threads write.
void capture_for_tests(std::string* out, std::string* err);
// Test seam: under the same lock, what captured (one of those strings) holds,
// leaving it empty; safe while other threads write.
std::string take_captured_for_tests(std::string& captured);

}  // namespace platform::console
