// The rules of adding documents, apart from the walk: which files are taken,
// and which were seen before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/util/submissions.hpp"

namespace view::new_ {

inline constexpr std::uintmax_t kMaxDocumentSize = 20 * 1024 * 1024;

// The extension after the last dot, in any letter case, is docx, pdf, txt,
// png or jpg; a name that only begins with a dot has none.
bool accepted_extension(std::string_view file_name);
bool accepted_size(std::uintmax_t size);

// The paths of the list as it was before a walk. A new file is taken for one
// of them when any of them ends with its file name, as plain text: an existing
// ".../a/report.pdf" keeps out "port.pdf" as well as any other "report.pdf".
// It refers to the paths of the list, which must outlive it unchanged.
class KnownPaths {
 public:
  explicit KnownPaths(const lib::util::Submissions& list);
  bool any_ends_with(std::string_view tail) const;

 private:
  std::vector<const std::string*> paths_;  // sorted by their reversed bytes
};

}  // namespace view::new_
