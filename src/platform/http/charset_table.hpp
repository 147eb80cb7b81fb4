// Data behind platform/http/charset.hpp.
#pragma once

#include <array>
#include <string_view>

namespace platform::http::detail {

struct EncodingLabel {
  std::string_view label;     // lower case
  std::string_view encoding;  // the encoding's WHATWG name
};

struct EncodingConverter {
  std::string_view encoding;  // WHATWG name
  std::string_view icu;       // ICU converter name, "iconv:NAME" for glibc iconv; empty: built in
};

extern const std::array<EncodingLabel, 217> kEncodingLabels;
extern const std::array<EncodingConverter, 40> kEncodingConverters;

}  // namespace platform::http::detail
