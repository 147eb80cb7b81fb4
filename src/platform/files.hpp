// Whole-file reads and writes that survive a crash (a file is written to a
// temporary sibling, flushed to disk, then renamed over its target, and the
// folder is flushed after the rename), folder listings and file names.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>
#include <string_view>
#include <system_error>

#include "platform/expected.hpp"

namespace platform {

struct ReadFailure {
  std::error_code code;
  std::string message;
};

// The most read_file takes: over twice a project of 5,000 marked entries (about
// 55 MB), yet small enough that a file at it, decrypted and read, needs a few
// hundred MiB at most.
inline constexpr std::size_t kReadLimit = std::size_t{128} << 20;

// The whole content of a regular file of at most kReadLimit bytes; on failure,
// why (code() == no_such_file_or_directory when it does not exist). The file
// is opened without blocking, so that a FIFO or a device is refused, not waited on.
struct FileContent {
  std::string bytes;
  std::optional<ReadFailure> failure;
};
FileContent read_file(const std::filesystem::path& path);

// Who may read a file the program writes: whoever the umask lets, or its
// owner alone (for files that hold a secret).
enum class Access { Default, OwnerOnly };

// Removes whatever file or link is at path, creates it anew (never through a
// link), writes all bytes and flushes them to disk. With OwnerOnly the new file
// is created 0600, so that no byte is ever readable by others.
Status write_file_synced(const std::filesystem::path& path, std::span<const unsigned char> bytes,
                         Access access = Access::Default);

// Creates a folder with its missing parents; the folder itself is readable by
// its owner only (0700), and an existing one is narrowed to that where its
// owner may (a folder that cannot be narrowed is still used).
Status make_owner_folder(const std::filesystem::path& path);

// Renames from over to (replacing it) and flushes the folder holding to.
Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a file, ignoring every failure.
void remove_file_quietly(const std::filesystem::path& path);

// A system error as the file operations report it: "No such file or directory
// (os error 2)".
std::string errno_text(int err);

// The path as UTF-8 text, bytes that are not UTF-8 replaced by U+FFFD.
std::string display(const std::filesystem::path& path);

// The last component of the path (trailing slashes ignored), as its bytes are;
// empty for "", ".", ".." and "/".
std::string last_name(std::string_view path);

// The last component when it names a file and is valid UTF-8; nothing for "",
// ".", ".." and "/", or other bytes.
std::optional<std::string> last_name_text(std::string_view path);

// Whether the file name's extension (after its last dot; a name that only
// begins with a dot has none) is ext in any ASCII letter case.
bool has_extension(std::string_view file_name, std::string_view ext);

// One entry of a folder listing.
struct FolderEntry {
  std::filesystem::path path;       // the folder joined with the name
  std::string name;                 // the file name, valid UTF-8
  std::filesystem::file_type type;  // of the entry itself: a link is a symlink, never its target
};

// The entries directly in folder, in the directory's order, leaving out names
// that are not UTF-8; the listing ends at the first read error, and is empty when
// the folder cannot be opened.
std::vector<FolderEntry> list_folder(const std::filesystem::path& folder);

// Milliseconds since 1970 of the entry's birth time, else its modification time,
// else 0 (metadata followed through a symbolic link; a time before 1970 is 0).
unsigned __int128 birth_or_change_millis(const std::filesystem::path& path);

}  // namespace platform
