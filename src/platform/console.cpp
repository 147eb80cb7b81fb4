#include "platform/console.hpp"

#include <cstdio>

namespace platform::console {

namespace {
void write(std::FILE* stream, std::string_view text, bool line_end) {
  std::fwrite(text.data(), 1, text.size(), stream);
  if (line_end) std::fputc('\n', stream);
  std::fflush(stream);
}
}  // namespace

void out(std::string_view text) { write(stdout, text, false); }
void out_line(std::string_view text) { write(stdout, text, true); }
void err(std::string_view text) { write(stderr, text, false); }
void err_line(std::string_view text) { write(stderr, text, true); }

}  // namespace platform::console
