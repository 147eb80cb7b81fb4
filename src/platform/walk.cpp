#include "platform/walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.hpp"

namespace platform {
namespace {

WalkItem::Kind kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return WalkItem::Folder;
  if (S_ISREG(mode)) return WalkItem::File;
  if (S_ISLNK(mode)) return WalkItem::Link;
  return WalkItem::Other;
}

// Lists the open folder fd (taken over) whose path is in path; the names below
// it are appended to that one buffer and cut off again. Metadata is read
// relative to the folder, without following links.
void walk_folder(int fd, std::string& path, const std::function<void(const WalkItem&)>& visit) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  if (path.empty() || path.back() != '/') path += '/';
  const std::size_t base = path.size();
  while (const dirent* d = ::readdir(dir)) {
    const char* name = d->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    path.resize(base);
    path += name;
    WalkItem item{WalkItem::Other, path, std::string_view(path).substr(base), 0, std::nullopt};
    struct stat st {};
    bool stat_done = false;
    switch (d->d_type) {
      case DT_DIR: item.kind = WalkItem::Folder; break;
      case DT_LNK: item.kind = WalkItem::Link; break;
      case DT_REG: item.kind = WalkItem::File; break;
      case DT_UNKNOWN:
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // unreadable item
        item.kind = kind_of(st.st_mode);
        stat_done = true;
        break;
      default: item.kind = WalkItem::Other;
    }
    if (item.kind == WalkItem::File) {
      if (!stat_done && ::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) item.error = errno_text(errno);
      else item.size = static_cast<std::uintmax_t>(st.st_size);
    }
    visit(item);
    if (item.kind == WalkItem::Folder) {
      int child = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) walk_folder(child, path, visit);
    }
  }
  path.resize(base);
  ::closedir(dir);
}

}  // namespace

void walk(const std::filesystem::path& root, const std::function<void(const WalkItem&)>& visit) {
  // The chosen folder itself may be reached through a link; nothing below it is.
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0) return;
  std::string path = root.native();
  WalkItem item{kind_of(st.st_mode), path, path, 0, std::nullopt};
  if (item.kind == WalkItem::File) item.size = static_cast<std::uintmax_t>(st.st_size);
  visit(item);
  if (item.kind != WalkItem::Folder) return;
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) walk_folder(fd, path, visit);
}

}  // namespace platform
