/*
 * Implements AES-256-GCM through OpenSSL's EVP interface. create copies a 32-byte key into a heap
 * SecretKey that is cleansed when destroyed. seal puts a fresh nonce at the front of its output
 * and encrypts behind it. open takes that nonce separately and checks the trailing tag. A failing
 * OpenSSL step becomes an Error naming the step.
 */
#include "platform/crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <string>

#include "platform/random.hpp"

namespace platform {
namespace {

struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

// Only the oldest queued code is reported. ERR_clear_error then drops the rest so they cannot
// surface in a later, unrelated failure.
Error openssl_error(const char* step) {
  std::string text = step;
  if (unsigned long code = ERR_get_error(); code != 0) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    text += ": ";
    text += buf;
  }
  ERR_clear_error();
  return Error{text};
}

}  // namespace

SecretKey::SecretKey(std::span<const unsigned char> bytes) {
  // Copies at most 32 bytes: a shorter span leaves the remaining bytes zero, and a longer one is
  // cut off.
  std::copy_n(bytes.begin(), std::min(bytes.size(), bytes_.size()), bytes_.begin());
}

void wipe(std::span<std::byte> bytes) { OPENSSL_cleanse(bytes.data(), bytes.size()); }

SecretKey::~SecretKey() { wipe(std::as_writable_bytes(std::span(bytes_))); }

Expected<AesGcm> AesGcm::create(std::span<const unsigned char> key) {
  if (key.size() != kKeySize)
    return Error{"invalid key length " + std::to_string(key.size()) + ", expected 32 bytes"};
  AesGcm cipher;
  std::copy(key.begin(), key.end(), cipher.key_->mutable_bytes().begin());
  return cipher;
}

Expected<Bytes> AesGcm::seal(std::span<const unsigned char> plaintext) const {
  // EVP lengths are int, so larger inputs are refused before the narrowing cast.
  if (plaintext.size() > static_cast<std::size_t>(INT_MAX)) return Error{"plaintext too long"};
  // Layout for a 5-byte plaintext: bytes 0-11 hold the nonce, 12-16 the ciphertext and 17-32 the
  // tag, 33 bytes in all.
  Bytes out(kNonceSize + plaintext.size() + kTagSize);
  if (!random_bytes(std::span(out).first(kNonceSize))) return openssl_error("no random nonce");
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return openssl_error("cipher context");
  int len = 0;
  // The cipher is chosen first and the nonce length set before key and nonce are given, because
  // the IV length has to be known before the IV is loaded.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key_->bytes().data(), out.data()) != 1)
    return openssl_error("cipher set-up");
  unsigned char* body = out.data() + kNonceSize;
  if (EVP_EncryptUpdate(ctx.get(), body, &len, plaintext.data(), static_cast<int>(plaintext.size())) != 1)
    return openssl_error("encryption");
  int tail = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), body + len, &tail) != 1) return openssl_error("encryption");
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          body + plaintext.size()) != 1)
    return openssl_error("tag");
  return out;
}

Expected<Bytes> AesGcm::open(std::span<const unsigned char, kNonceSize> nonce,
                             std::span<const unsigned char> sealed) const {
  if (sealed.size() < kTagSize) return Error{"ciphertext shorter than the 16-byte tag"};
  if (sealed.size() > static_cast<std::size_t>(INT_MAX)) return Error{"ciphertext too long"};
  const std::size_t n = sealed.size() - kTagSize;
  Bytes plain(n);
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return openssl_error("cipher context");
  int len = 0;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key_->bytes().data(), nonce.data()) != 1)
    return openssl_error("cipher set-up");
  if (EVP_DecryptUpdate(ctx.get(), plain.data(), &len, sealed.data(), static_cast<int>(n)) != 1)
    return openssl_error("decryption");
  // The expected tag is set before DecryptFinal, which is the step that checks it.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                          const_cast<unsigned char*>(sealed.data() + n)) != 1)
    return openssl_error("tag");
  int tail = 0;
  // A failed final step means the tag did not match. The error queue is cleared, a fixed message
  // is returned, and the decrypted bytes are never handed out.
  if (EVP_DecryptFinal_ex(ctx.get(), plain.data() + len, &tail) != 1) {
    ERR_clear_error();
    return Error{"authentication tag mismatch"};
  }
  return plain;
}

}  // namespace platform
