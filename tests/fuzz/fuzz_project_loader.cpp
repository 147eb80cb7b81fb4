// The project loader on any file content. The first byte chooses the layout the
// rest is put in: 0 the file itself, 1 sealed under the file key, 2 gzip
// compressed and then sealed.
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "lib/util/store/store.hpp"
#include "platform/gzip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::quiet_console();
  const auto path = fuzz::scratch_dir() / "P.vxp";
  std::span<const unsigned char> rest(data + 1, size - 1);
  platform::Bytes content(rest.begin(), rest.end());
  const int layout = data[0] % 3;
  if (layout == 2) {
    content = platform::gzip_compress(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size())).bytes;
  }
  if (layout != 0) {
    auto cipher = lib::util::file_cipher();
    if (!cipher) return 0;
    content = *cipher->seal(content);
  }
  fuzz::write_file(path, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
  (void)lib::util::read_project_file(path.string());
  return 0;
}
