/*
 * Sends all four console calls through one locked writer, which appends the text to a capture
 * string set by capture_for_tests or else writes it to stdout or stderr and flushes. The same
 * mutex guards the capture pointers, so installing, taking and writing never interleave.
 */
#include "platform/console.hpp"

#include <cstdio>
#include <mutex>
#include <utility>

namespace platform::console {

namespace {

std::mutex g_mutex;
std::string* g_out = nullptr;
std::string* g_err = nullptr;

void write(bool to_err, std::string_view text, bool line_end) {
  std::lock_guard lock(g_mutex);
  std::FILE* stream = to_err ? stderr : stdout;
  // When the capture pointer for this stream is non-null, it takes the text and nothing reaches
  // the real stream until the pointer is set back to nullptr.
  if (std::string* captured = to_err ? g_err : g_out) {
    captured->append(text);
    if (line_end) captured->push_back('\n');
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stream);
  if (line_end) std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

void out(std::string_view text) { write(false, text, false); }
void out_line(std::string_view text) { write(false, text, true); }
void err(std::string_view text) { write(true, text, false); }
void err_line(std::string_view text) { write(true, text, true); }

void capture_for_tests(std::string* out, std::string* err) {
  std::lock_guard lock(g_mutex);
  g_out = out;
  g_err = err;
}

std::string take_captured_for_tests(std::string& captured) {
  std::lock_guard lock(g_mutex);
  return std::exchange(captured, {});
}

}  // namespace platform::console
