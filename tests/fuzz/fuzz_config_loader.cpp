// The configuration loader on any file content. The first byte chooses whether
// the rest is the file itself (odd) or the plaintext sealed under the file key
// (even), so that the reading rules behind the cipher are reached too.
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "lib/util/store/store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::quiet_console();
  const auto dir = fuzz::scratch_dir();
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 1) {
    fuzz::write_file(dir / "config.vxc", rest);
  } else {
    auto cipher = lib::util::file_cipher();
    if (!cipher) return 0;
    auto sealed = cipher->seal({data + 1, size - 1});
    fuzz::write_file(dir / "config.vxc", std::string_view(reinterpret_cast<const char*>(sealed->data()), sealed->size()));
  }
  (void)lib::util::load_config_encrypted(dir);
  return 0;
}
