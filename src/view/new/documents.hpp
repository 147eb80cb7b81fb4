// The rules of adding documents, apart from the walk: which files are taken,
// and which were seen before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "lib/util/submissions.hpp"

namespace view::new_ {

inline constexpr std::uintmax_t kMaxDocumentSize = 20 * 1024 * 1024;

// The extension after the last dot, in any letter case, is docx, pdf, txt,
// png or jpg; a name that only begins with a dot has none.
bool accepted_extension(std::string_view file_name);
bool accepted_size(std::uintmax_t size);

// The file names of the list's paths as it was before a walk. A new file is
// taken for one seen before when its name is the whole last component of an
// existing path: ".../a/report.pdf" keeps out any other "report.pdf", not
// "port.pdf". Names are compared in their text form, as the paths are stored,
// so a name that is not UTF-8 matches the path it was added under.
// It refers to the paths of the list, which must outlive it unchanged.
class KnownPaths {
 public:
  explicit KnownPaths(const lib::util::Submissions& list);
  bool holds_name(std::string_view name) const;

 private:
  std::unordered_set<std::string_view> names_;
};

}  // namespace view::new_
