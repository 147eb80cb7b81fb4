// Which file a write of the open project may replace. Two projects of one title
// share a stem, so a write never replaces a file that holds another project's
// submissions, nor one that cannot be read as a project.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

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

// Where a write of project meant for target goes: the target when nothing is
// there, or it holds this project or no submission; else the file this project
// was opened from or last wrote, when that still holds it; nothing otherwise.
std::optional<std::filesystem::path> write_target(const std::filesystem::path& target,
                                                  const model::data::ProjectFile& project);

// path now holds the open project: it is the file that project holds.
void note_written(const std::filesystem::path& path);

}  // namespace lib::util::store
