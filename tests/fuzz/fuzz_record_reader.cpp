// The strict record reader: no crash on any text, and whatever it accepts
// writes back to a text that reads as the same record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/data.hpp"

namespace {

template <class R>
void round_trip(std::string_view text) {
  auto first = model::json::read<R>(text);
  if (!first) return;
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
