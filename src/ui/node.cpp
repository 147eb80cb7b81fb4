#include "ui/node.hpp"

#include <cstdint>

// The bounds of the executable's loaded image, defined by the linker (GNU ld, gold
// and lld alike): from its first header byte to the end of its zero-filled data.
extern "C" char __executable_start[];
extern "C" char _end[];

namespace ui::detail {

bool in_static_image(const void* p) noexcept {
  auto at = reinterpret_cast<std::uintptr_t>(p);
  return at >= reinterpret_cast<std::uintptr_t>(__executable_start) && at < reinterpret_cast<std::uintptr_t>(_end);
}

}  // namespace ui::detail
