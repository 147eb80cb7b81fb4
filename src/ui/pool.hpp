// A free-list allocator for the short-lived arrays of element trees. Every render
// builds and drops thousands of small arrays of the same few sizes; keeping freed
// blocks per size class makes that cheap. Blocks are kept by the thread that freed
// them and reused by it; nothing is returned to the system.
#pragma once

#include <cstddef>

namespace ui::detail {

void* pool_allocate(std::size_t bytes);
void pool_deallocate(void* p, std::size_t bytes) noexcept;

template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) {}  // NOLINT: allocators convert
  T* allocate(std::size_t n) { return static_cast<T*>(pool_allocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { pool_deallocate(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const PoolAllocator<U>&) const {
    return true;
  }
};

}  // namespace ui::detail
