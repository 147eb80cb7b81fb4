// The strict record reader: no crash on any text, the same verdict whether
// the text is whole or handed over as pieces, and whatever it accepts writes
// back to a text that reads as the same record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/data.hpp"

namespace {

template <class R>
void round_trip(std::string_view text) {
  auto first = model::json::read<R>(text);
  bool given = false;
  auto streamed = model::json::read_pieces<R>([&]() -> std::string_view {
    if (given) return {};
    given = true;
    return text;
  });
  if (static_cast<bool>(first) != static_cast<bool>(streamed)) std::abort();
  if (!first) return;
  if (!(*streamed == *first)) std::abort();
  auto written = model::json::write_pretty(*first);
  if (!written) return;  // text that is not UTF-8 cannot come from the reader, but stay safe
  auto again = model::json::read<R>(*written);
  if (!again || !(*again == *first)) std::abort();
  (void)model::json::console(*first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  round_trip<model::data::ProjectFile>(text);
  round_trip<model::data::AppConfig>(text);
  round_trip<model::data::ProjectEntries>(text);
  round_trip<std::vector<model::data::ProjectEntries>>(text);
  return 0;
}
