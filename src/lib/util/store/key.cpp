/*
 * Loads the file key from the resource folder once per process and builds AES-GCM ciphers from it.
 * A failed load is kept too, so every later call sees the same empty key and the same error.
 */
#include "lib/util/store/store.hpp"
#include "platform/files.hpp"
#include "platform/resources.hpp"

namespace lib::util {
namespace {

struct FileKey {
  platform::SecretKey key;
  bool ok = false;
  std::string error;

  FileKey() {
    auto path = platform::resource_dir() / "file.key";
    auto content = platform::read_file(path);
    if (content.failure) {
      error = "cannot read the file key " + path.string() + ": " + content.failure->message;
      return;
    }
    if (content.bytes.size() == platform::kKeySize) {
      std::copy(content.bytes.begin(), content.bytes.end(), key.mutable_bytes().begin());
      ok = true;
    } else {
      error = "the file key " + path.string() + " does not hold exactly 32 bytes";
    }
    // The read buffer is wiped whether or not its size matched, so key bytes do not linger in
    // freed memory.
    platform::wipe(std::as_writable_bytes(std::span(content.bytes)));
  }
};

const FileKey& file_key() {
  static const FileKey key;
  return key;
}

}  // namespace

std::span<const unsigned char> E_KEY() {
  const auto& k = file_key();
  if (!k.ok) return {};
  return k.key.bytes();
}

const std::string& E_KEY_error() { return file_key().error; }

platform::Expected<platform::AesGcm> file_cipher() {
  auto key = E_KEY();
  if (key.empty()) return platform::Error{E_KEY_error()};
  return platform::AesGcm::create(key);
}

}  // namespace lib::util
