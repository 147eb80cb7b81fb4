/*
 * Reads a file's stamp with a single stat call, which follows a symbolic link to its target.
 */
#include "platform/stamp.hpp"

#include <sys/stat.h>

namespace platform {

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // modified_ns joins seconds and nanoseconds into one count: 2 s and 500 ns give 2000000500.
  return FileStamp{.device = static_cast<std::uint64_t>(st.st_dev),
                   .inode = static_cast<std::uint64_t>(st.st_ino),
                   .size = static_cast<std::int64_t>(st.st_size),
                   .modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace platform
