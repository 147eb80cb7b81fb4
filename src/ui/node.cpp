#include "ui/node.hpp"

#include <cstdint>
#include <cstring>

// The bounds of the executable's loaded image, defined by the linker (GNU ld, gold
// and lld alike): from its first header byte to the end of its zero-filled data.
extern "C" char __executable_start[];
extern "C" char _end[];

namespace ui {

void Str::own(std::string_view s) {
  if (s.size() <= kInline) {
    if (!s.empty()) std::memcpy(bytes_, s.data(), s.size());
    bytes_[kSizeAt] = static_cast<char>(s.size());
    bytes_[kKindAt] = static_cast<char>(Kind::Inline);
    return;
  }
  char* block = new char[s.size()];
  std::memcpy(block, s.data(), s.size());
  point(Kind::Heap, block, s.size());
}

}  // namespace ui

namespace ui::detail {

bool in_static_image(const void* p) noexcept {
  auto at = reinterpret_cast<std::uintptr_t>(p);
  return at >= reinterpret_cast<std::uintptr_t>(__executable_start) && at < reinterpret_cast<std::uintptr_t>(_end);
}

}  // namespace ui::detail
