/*
 * Helpers shared by the configuration and project stores: byte views of text, sealing and opening
 * with a cipher built from the file key, writing through a temporary file and then renaming it,
 * and HTML-escaped paths for notices. Each helper prints its own error line and reports failure
 * through an empty optional or a Written value.
 */
#include "lib/util/store/sealed.hpp"

#include <algorithm>

#include "lib/util/bridge/escape.hpp"
#include "lib/util/store/store.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"

namespace lib::util::store {

using platform::console::err_line;

std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

std::optional<platform::Bytes> seal(std::span<const unsigned char> plaintext) {
  auto cipher = file_cipher();
  if (!cipher) {
    err_line("Failed to initialize AES-GCM: " + cipher.error());
    return std::nullopt;
  }
  auto sealed = cipher->seal(plaintext);
  if (!sealed) {
    err_line("Encryption error: " + sealed.error());
    return std::nullopt;
  }
  return std::move(*sealed);
}

std::optional<platform::Bytes> unseal(std::string_view content, std::string_view too_short) {
  // Content shorter than a nonce cannot be split, and it is reported with the caller's message
  // before any cipher is built.
  if (content.size() < platform::kNonceSize) {
    err_line(too_short);
    return std::nullopt;
  }
  auto cipher = file_cipher();
  if (!cipher) {
    err_line("Failed to initialize AES-GCM: " + cipher.error());
    return std::nullopt;
  }
  auto bytes = bytes_of(content);
  // The first kNonceSize bytes are the nonce and the rest is ciphertext plus tag, the layout that
  // seal produces.
  auto plain = cipher->open(bytes.first<platform::kNonceSize>(), bytes.subspan(platform::kNonceSize));
  if (!plain) {
    err_line("Decryption/authentication failed: " + plain.error());
    return std::nullopt;
  }
  return std::move(*plain);
}

Written write_through(const std::filesystem::path& tmp, const std::filesystem::path& target,
                      std::span<const unsigned char> content, std::string& error, platform::Access access) {
  if (auto written = platform::write_file_synced(tmp, content, access); !written) {
    error = written.error();
    // On either failure the temporary file is removed, so no stray .tmp is left beside the target.
    platform::remove_file_quietly(tmp);
    return Written::TempFailed;
  }
  if (auto renamed = platform::replace_file(tmp, target); !renamed) {
    error = renamed.error();
    platform::remove_file_quietly(tmp);
    return Written::RenameFailed;
  }
  return Written::Ok;
}

std::string notice_path(const std::filesystem::path& path) {
  std::string text = platform::display(path);
  // Backslashes become slashes before escaping, so paths read alike in notices on every platform.
  std::replace(text.begin(), text.end(), '\\', '/');
  return escape_html(text);
}

}  // namespace lib::util::store
