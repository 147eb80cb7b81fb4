// Which file a write of the open project goes to. Two projects of one title
// share a stem, so a write never replaces a file that holds another project's
// submissions, nor one that cannot be read as a project: the project keeps to
// the file it owns, or takes the first free name "<stem> (N).vxp".
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "lib/util/store/store.hpp"
#include "model/data.hpp"

namespace lib::util::store {

// What decides whether a project file may be replaced: whose project it holds,
// and whether it holds any submission.
struct ProjectHead {
  std::string id;
  std::string created_at;
  std::string class_id;
  bool has_submissions = false;
};

// The head of the project file at path, in any of its layouts, read without a
// console line; nothing when it is not a project file. Reading stops at the
// first submission once the three ids are known (our files write them first),
// so a large file is not inflated and parsed whole.
std::optional<ProjectHead> read_project_head(const std::filesystem::path& path);

// The last numbered name a project may take: with the stem, 99 names in all.
inline constexpr int kLastFreeNumber = 99;

// "<stem> (number).vxp" in folder.
std::filesystem::path numbered_project_path(const std::filesystem::path& folder, std::string_view stem, int number);

// Where a write of project into folder goes: the file the project owns (see
// own_project_file); else the file of its stem when nothing is there, or it
// holds this project or no submission (a folder there is left to the rename,
// which reports it, unless free names are taken); else, with free names, the
// first of "<stem> (2).vxp" to "<stem> (99).vxp" where nothing is or that
// holds this project; nothing otherwise.
std::optional<std::filesystem::path> write_target(const std::filesystem::path& folder,
                                                  const model::data::ProjectFile& project, FreeName free_name);

// path now holds project: it is the file that project owns.
void note_written(const std::filesystem::path& path, const model::data::ProjectFile& project);

}  // namespace lib::util::store
