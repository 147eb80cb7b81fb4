// What tells one state of a file from another without reading it: the file
// (device and inode), its size and its modification time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;

  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at path (a symbolic link followed); nothing when there is none.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

}  // namespace platform
