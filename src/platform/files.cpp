/*
 * POSIX file helpers. read_file loads a regular file of bounded size; write_file_synced creates a
 * fresh file and fsyncs it; replace_file renames a file over a target and flushes the folder, so a
 * caller can write a temporary file and swap it into place. Fd closes descriptors on every early
 * return. The remaining helpers build owner-only folders, list entries and handle names and times.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/text.hpp"

namespace platform {

std::string errno_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now so that a failing close is seen.
  int close() {
    int rc = ::close(fd_);
    // fd_ is set to -1 even when close fails, so the destructor never closes the same number
    // again.
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

}  // namespace

FileContent read_file(const std::filesystem::path& path) {
  FileContent out;
  // Every failure drops any bytes already read and releases their memory, so a failed result holds
  // only the error.
  const auto fail = [&](int err, std::string message) {
    out.bytes.clear();
    out.bytes.shrink_to_fit();
    out.failure = ReadFailure{std::error_code(err, std::generic_category()), std::move(message)};
    return std::move(out);
  };
  // Non-blocking: opening a FIFO would otherwise wait for a writer.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return fail(errno, errno_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(errno, errno_text(errno));
  if (S_ISDIR(st.st_mode)) return fail(EISDIR, errno_text(EISDIR));
  // Devices, FIFOs and sockets are refused, because their stat size says nothing about how much
  // they yield.
  if (!S_ISREG(st.st_mode)) return fail(EINVAL, "not a regular file");
  const std::string too_large = "larger than " + std::to_string(kReadLimit) + " bytes";
  if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > kReadLimit) return fail(EFBIG, too_large);
  // Read straight into the result; one byte more than expected tells the end,
  // and a file that grows while it is read still stops one byte past the limit.
  const auto expected = static_cast<std::size_t>(st.st_size);
  out.bytes.resize(expected + 1);
  std::size_t done = 0;
  for (;;) {
    // With a stat size of 10, the buffer starts at 11 bytes; reading 10 and then hitting the end
    // returns 10. If the file grew, the 11th byte fills the buffer, which doubles to 22 (capped at
    // kReadLimit + 1), and holding more than kReadLimit bytes fails.
    if (done == out.bytes.size()) {
      if (done > kReadLimit) return fail(EFBIG, too_large);
      out.bytes.resize(std::min(out.bytes.size() * 2, kReadLimit + 1));
    }
    ssize_t n = ::read(fd.get(), out.bytes.data() + done, out.bytes.size() - done);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno, errno_text(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  out.bytes.resize(done);
  return out;
}

Status write_file_synced(const std::filesystem::path& path, std::span<const unsigned char> bytes, Access access) {
  // Whatever is left at path goes first, and the file is made anew: a link
  // planted there is never written through, and no earlier file's mode is kept.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Error{errno_text(errno)};
  const mode_t mode = access == Access::OwnerOnly ? 0600 : 0666;
  // O_EXCL together with O_NOFOLLOW makes the open fail if anything reappeared at path after the
  // unlink, instead of reusing it.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (fd.get() < 0) return Error{errno_text(errno)};
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{errno_text(errno)};
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return Error{errno_text(errno)};
  // close can report delayed write errors, so it is checked here rather than left to the
  // destructor.
  if (fd.close() != 0) return Error{errno_text(errno)};
  return Ok{};
}

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return Error{errno_text(errno)};
  auto dir = to.parent_path();
  if (dir.empty()) dir = ".";
  // The rename is done; a folder that cannot be flushed does not undo it.
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
  return Ok{};
}

Status make_owner_folder(const std::filesystem::path& path) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return Error{ec.message()};
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return Error{errno_text(errno)};
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Error{errno_text(errno)};
  if (!S_ISDIR(st.st_mode)) return Error{errno_text(ENOTDIR)};
  // An existing folder with group or other bits keeps its owner and special bits and loses the
  // rest; a failed chmod is ignored.
  if ((st.st_mode & 077) != 0) (void)::chmod(path.c_str(), st.st_mode & 07700);
  return Ok{};
}

void remove_file_quietly(const std::filesystem::path& path) { ::unlink(path.c_str()); }

std::string display(const std::filesystem::path& path) { return text::valid_utf8(path.native()); }

bool has_extension(std::string_view file_name, std::string_view ext) {
  const auto dot = file_name.rfind('.');
  // A leading dot, as in ".vxp", marks a hidden name, not an extension. Only ASCII letters are
  // folded, and the whole suffix must match, so "a.vxp.bak" does not have "vxp".
  if (dot == std::string_view::npos || dot == 0) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::equal(file_name.begin() + static_cast<std::ptrdiff_t>(dot) + 1, file_name.end(), ext.begin(), ext.end(),
                    [&](char a, char b) { return lower(a) == lower(b); });
}

std::string last_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last == "." || last == "..") return {};
  return std::string(last);
}

std::optional<std::string> last_name_text(std::string_view path) {
  std::string last = last_name(path);
  if (last.empty() || !text::is_utf8(last)) return std::nullopt;
  return last;
}

std::vector<FolderEntry> list_folder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::vector<FolderEntry> entries;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return {};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().native();
    // Names that are not valid UTF-8 are skipped. symlink_status reports links as links without
    // following them. An entry whose type cannot be read is kept as unknown, and a failed iterator
    // step ends the listing with what was gathered so far.
    if (!text::is_utf8(name)) continue;
    const fs::file_status st = it->symlink_status(ec);
    entries.push_back({it->path(), std::move(name), ec ? fs::file_type::unknown : st.type()});
    ec.clear();
  }
  return entries;
}

namespace {
unsigned __int128 millis(const struct statx_timestamp& t) {
  if (t.tv_sec < 0) return 0;
  return static_cast<unsigned __int128>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
}  // namespace

unsigned __int128 birth_or_change_millis(const std::filesystem::path& path) {
  struct statx st {};
  // Not every file system fills in the birth time, so the mask shows which fields were set. A
  // failed statx, or a time before the epoch, gives 0.
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &st) != 0) return 0;
  if (st.stx_mask & STATX_BTIME) return millis(st.stx_btime);
  if (st.stx_mask & STATX_MTIME) return millis(st.stx_mtime);
  return 0;
}

}  // namespace platform
