// Steps shared by the configuration file and the project files: sealing with
// the file key, opening a sealed file, writing through a temporary sibling.
// Each prints its own console lines; the callers add theirs.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/crypto.hpp"
#include "platform/files.hpp"

namespace lib::util::store {

// The bytes of a text.
std::span<const unsigned char> bytes_of(std::string_view text);

// nonce + ciphertext + tag under the file key; nothing (and its line printed) on failure.
std::optional<platform::Bytes> seal(std::span<const unsigned char> plaintext);

// The plaintext of nonce + ciphertext + tag; nothing (and its line printed) on
// failure. too_short is the line for content without a whole nonce.
std::optional<platform::Bytes> unseal(std::string_view content, std::string_view too_short);

// Where writing stopped.
enum class Written { Ok, TempFailed, RenameFailed };

// Writes content to tmp (flushed), then renames it over target. On failure the
// temporary file is gone and error holds the reason. The target gets the
// access of the temporary file.
Written write_through(const std::filesystem::path& tmp, const std::filesystem::path& target,
                      std::span<const unsigned char> content, std::string& error,
                      platform::Access access = platform::Access::Default);

// The path as shown in notices: display form, "\" as "/", escaped for HTML.
std::string notice_path(const std::filesystem::path& path);

}  // namespace lib::util::store
