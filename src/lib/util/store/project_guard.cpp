#include "lib/util/store/project_guard.hpp"

#include <memory>
#include <system_error>

#include "lib/util/store/sealed.hpp"
#include "lib/util/store/store.hpp"
#include "model/json.hpp"
#include "platform/files.hpp"
#include "platform/gzip.hpp"
#include "platform/stamp.hpp"

namespace lib::util {

namespace {

// The file the open project was opened from or last wrote, as it was then,
// and the ids of the project it held.
struct HeldFile {
  std::filesystem::path path;
  platform::FileStamp stamp;
  ProjectIds ids;
};

std::optional<HeldFile>& held() {
  static std::optional<HeldFile> file;
  return file;
}

bool is_same(const store::ProjectHead& head, const ProjectIds& ids) {
  return head.id == ids.id && head.created_at == ids.created_at && head.class_id == ids.class_id;
}

}  // namespace

ProjectIds ids_of(const model::data::ProjectFile& project) {
  return {.id = project.id, .created_at = project.created_at, .class_id = project.class_id};
}

void hold_project_file(const std::filesystem::path& path, std::optional<platform::FileStamp> stamp,
                       const model::data::ProjectFile& project) {
  if (stamp) held() = HeldFile{path, *stamp, ids_of(project)};
  else held().reset();
}

void let_go_project_file() { held().reset(); }

std::optional<std::filesystem::path> own_project_file(const ProjectIds& project) {
  const auto& file = held();
  if (!file || file->ids != project) return std::nullopt;
  std::error_code ec;
  // Gone (the teacher removed or moved it): the next save writes it anew.
  if (std::filesystem::symlink_status(file->path, ec).type() == std::filesystem::file_type::not_found)
    return file->path;
  // Unchanged since: it holds the project it was held with, without a reading.
  if (platform::file_stamp(file->path) == file->stamp) return file->path;
  auto head = store::read_project_head(file->path);
  if (head && is_same(*head, project)) return file->path;
  return std::nullopt;
}

namespace store {

namespace {

using namespace model::json::detail;

// The members of a project file, in the order our files write them.
constexpr std::string_view kMembers[] = {"is_ref_saved", "name",     "class_name", "id",
                                         "created_at",   "class_id", "submissions"};
constexpr std::size_t kCount = std::size(kMembers);
constexpr std::size_t kSubmissions = kCount - 1;

struct HeadState {
  ProjectHead head;
  bool ids[3] = {};
  bool stopped = false;  // at the first submission, with the ids known: nothing more decides
  bool ids_known() const { return ids[0] && ids[1] && ids[2]; }
};

// The submissions: only whether there is one is kept.
class SubmissionsFrame final : public Frame {
 public:
  explicit SubmissionsFrame(HeadState& s) : s_(s) {}
  bool value(Reader& r, const Event& e) override {
    if (!s_.head.has_submissions) {
      s_.head.has_submissions = true;
      if (s_.ids_known()) {
        s_.stopped = true;
        return false;
      }
    }
    return skip(r, e);
  }
  bool end(Reader&) override { return true; }

 private:
  HeadState& s_;
};

// One member's value, with the type the full reader asks of it.
bool take(Reader& r, HeadState& s, std::size_t index, const Event& e) {
  if (index == 0) return e.kind == Event::Bool ? true : r.invalid_type(e, "a boolean");
  if (index == kSubmissions) {
    if (e.kind != Event::Array) return r.invalid_type(e, "a sequence");
    r.push(std::make_unique<SubmissionsFrame>(s));
    return true;
  }
  if (e.kind != Event::String) return r.invalid_type(e, "a string");
  std::string* ids[] = {&s.head.id, &s.head.created_at, &s.head.class_id};
  if (index >= 3) {
    *ids[index - 3] = *e.s;
    s.ids[index - 3] = true;
  }
  return true;
}

class HeadObject final : public Frame {
 public:
  explicit HeadObject(HeadState& s) : s_(s) {}
  bool key(Reader& r, std::string& name) override {
    current_ = kCount;
    for (std::size_t i = 0; i < kCount; ++i)
      if (kMembers[i] == name) current_ = i;
    if (current_ == kCount) return true;
    if (seen_[current_]) return r.fail("duplicate field `" + name + "`");
    seen_[current_] = true;
    return true;
  }
  bool value(Reader& r, const Event& e) override { return current_ == kCount ? skip(r, e) : take(r, s_, current_, e); }
  bool end(Reader& r) override {
    for (std::size_t i = 0; i < kCount; ++i)
      if (!seen_[i]) return r.fail("missing field `" + std::string(kMembers[i]) + "`");
    return true;
  }

 private:
  HeadState& s_;
  std::size_t current_ = kCount;
  bool seen_[kCount] = {};
};

class HeadArray final : public Frame {
 public:
  explicit HeadArray(HeadState& s) : s_(s) {}
  bool value(Reader& r, const Event& e) override {
    const std::size_t index = count_++;
    return index < kCount ? take(r, s_, index, e) : skip(r, e);
  }
  bool end(Reader& r) override { return count_ == kCount ? true : r.fail("invalid length"); }

 private:
  HeadState& s_;
  std::size_t count_ = 0;
};

class HeadRoot final : public Frame {
 public:
  explicit HeadRoot(HeadState& s) : s_(s) {}
  bool value(Reader& r, const Event& e) override {
    if (e.kind == Event::Object) r.push(std::make_unique<HeadObject>(s_));
    else if (e.kind == Event::Array) r.push(std::make_unique<HeadArray>(s_));
    else return r.invalid_type(e, "struct ProjectFile");
    return true;
  }
  bool end(Reader&) override { return true; }

 private:
  HeadState& s_;
};

// Reads the head with the quick pass, and with the library's parser where that
// is unsure (the library's lexer keeps the white space it skips, so a file
// padded with it would cost its size in memory again).
template <class QuickPass, class LibraryPass>
std::optional<ProjectHead> head_with(QuickPass&& quick, LibraryPass&& library) {
  {
    HeadState s;
    Reader reader(std::make_unique<HeadRoot>(s));
    switch (quick(reader)) {
      case Fast::Read: return std::move(s.head);
      case Fast::Refused: return s.stopped ? std::optional(std::move(s.head)) : std::nullopt;
      case Fast::Unsure: break;
    }
  }
  HeadState s;
  Reader reader(std::make_unique<HeadRoot>(s));
  if (library(reader) || s.stopped) return std::move(s.head);
  return std::nullopt;
}

std::optional<ProjectHead> head_of(std::string_view text) {
  return head_with([&](Reader& r) { return parse_fast(text, r); }, [&](Reader& r) { return parse(text, r); });
}

// What is at a name the project may take.
enum class AtName { Nothing, Folder, ThisProject, NoSubmission, Other };

AtName at_name(const std::filesystem::path& path, const ProjectIds& project) {
  std::error_code ec;
  // A link is taken for what it points at; the rename replaces the link itself.
  switch (std::filesystem::status(path, ec).type()) {
    case std::filesystem::file_type::not_found: return AtName::Nothing;
    case std::filesystem::file_type::directory: return AtName::Folder;
    default: break;
  }
  // A FIFO or a device reads as no project: it stays.
  auto head = read_project_head(path);
  if (!head) return AtName::Other;
  if (is_same(*head, project)) return AtName::ThisProject;
  return head->has_submissions ? AtName::Other : AtName::NoSubmission;
}

}  // namespace

std::filesystem::path numbered_project_path(const std::filesystem::path& folder, std::string_view stem, int number) {
  return folder / (std::string(stem) + " (" + std::to_string(number) + ").vxp");
}

std::optional<ProjectHead> read_project_head(const std::filesystem::path& path) {
  auto content = platform::read_file(path);
  if (content.failure) return std::nullopt;
  if (auto plain = head_of(std::string_view(content.bytes))) return plain;

  if (content.bytes.size() < platform::kNonceSize) return std::nullopt;
  auto cipher = file_cipher();
  if (!cipher) return std::nullopt;
  auto bytes = bytes_of(content.bytes);
  auto plain = cipher->open(bytes.first<platform::kNonceSize>(), bytes.subspan(platform::kNonceSize));
  if (!plain) return std::nullopt;
  // No more than the open would inflate: past that the file is not a project.
  platform::GunzipBuf inflated(*plain, platform::kReadLimit);
  std::unique_ptr<platform::GunzipBuf> again;
  bool ended = false;
  auto head = head_with(
      [&](Reader& r) { return parse_fast(Pieces([&] { return inflated.next(); }), r, nullptr, ended); },
      [&](Reader& r) {
        if (inflated.too_large()) return false;  // refused below, not read a second time
        again = std::make_unique<platform::GunzipBuf>(*plain, platform::kReadLimit);
        return parse(Pieces([&] { return again->next(); }), r);
      });
  if (head) return head;
  if (inflated.finish() || inflated.too_large()) return std::nullopt;
  // Not gzip data: the plaintext itself, as the open takes it.
  return head_of(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
}

std::optional<std::filesystem::path> write_target(const std::filesystem::path& folder,
                                                  const model::data::ProjectFile& project, FreeName free_name) {
  const ProjectIds ids = ids_of(project);
  if (auto own = own_project_file(ids)) return own;
  const std::string stem = project_stem(project.name);
  const auto target = project_file_path(folder, project.name);
  // At the stem, a project without submissions may go too: an empty reference
  // confirmed and never marked, or the default project of an earlier start.
  switch (at_name(target, ids)) {
    case AtName::Nothing:
    case AtName::ThisProject:
    case AtName::NoSubmission: return target;
    case AtName::Folder:
      if (free_name == FreeName::Never) return target;
      break;
    case AtName::Other: break;
  }
  if (free_name == FreeName::Never) return std::nullopt;
  // At a numbered name, only nothing or this project: that name may be another
  // project's own file, written before its first entry came.
  for (int number = 2; number <= kLastFreeNumber; ++number) {
    auto candidate = numbered_project_path(folder, stem, number);
    const AtName there = at_name(candidate, ids);
    if (there == AtName::Nothing || there == AtName::ThisProject) return candidate;
  }
  return std::nullopt;
}

void note_written(const std::filesystem::path& path, const model::data::ProjectFile& project) {
  hold_project_file(path, platform::file_stamp(path), project);
}

}  // namespace store
}  // namespace lib::util
