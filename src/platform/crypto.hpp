// AES-256-GCM with a 12-byte nonce and the 16-byte tag appended, no
// associated data (OpenSSL), and a key buffer that is wiped when it goes.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "platform/expected.hpp"

namespace platform {

using Bytes = std::vector<unsigned char>;

inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;

// 32 key bytes that are overwritten with zeros when the holder goes away.
class SecretKey {
 public:
  SecretKey() = default;
  explicit SecretKey(std::span<const unsigned char> bytes);
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;
  ~SecretKey();

  std::span<const unsigned char, kKeySize> bytes() const { return bytes_; }
  std::span<unsigned char, kKeySize> mutable_bytes() { return bytes_; }

 private:
  std::array<unsigned char, kKeySize> bytes_{};
};

// Overwrites the bytes with zeros in a way the compiler cannot drop.
void wipe(std::span<std::byte> bytes);

// A cipher built from its own copy of a key; the copy is wiped with it.
class AesGcm {
 public:
  // Fails unless the key is exactly 32 bytes.
  static Expected<AesGcm> create(std::span<const unsigned char> key);

  AesGcm(AesGcm&&) noexcept = default;
  AesGcm& operator=(AesGcm&&) noexcept = default;

  // A new random nonce, then the ciphertext (as long as the plaintext), then the tag.
  Expected<Bytes> seal(std::span<const unsigned char> plaintext) const;
  // The plaintext, or an error when the tag does not match.
  Expected<Bytes> open(std::span<const unsigned char, kNonceSize> nonce,
                       std::span<const unsigned char> ciphertext_and_tag) const;

 private:
  AesGcm() : key_(std::make_unique<SecretKey>()) {}
  std::unique_ptr<SecretKey> key_;
};

}  // namespace platform
