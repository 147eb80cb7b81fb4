#include "ui/pool.hpp"

#include <bit>
#include <cstdlib>
#include <new>

namespace ui::detail {

namespace {

constexpr std::size_t kMinShift = 5;   // 32 bytes
constexpr std::size_t kMaxShift = 24;  // 16 MiB (a long list of rows); larger blocks go to the system
constexpr std::size_t kClasses = kMaxShift - kMinShift + 1;

struct FreeBlock {
  FreeBlock* next;
};

struct Pool {
  FreeBlock* heads[kClasses] = {};
};

thread_local Pool t_pool;

// The smallest class whose blocks (2^(c + kMinShift) bytes) hold the given bytes.
std::size_t class_of(std::size_t bytes) {
  if (bytes <= (std::size_t(1) << kMinShift)) return 0;
  return static_cast<std::size_t>(std::bit_width(bytes - 1)) - kMinShift;
}

}  // namespace

void* pool_allocate(std::size_t bytes) {
  if (bytes > (std::size_t(1) << kMaxShift)) {
    void* p = std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    return p;
  }
  std::size_t c = class_of(bytes);
  if (FreeBlock* b = t_pool.heads[c]) {
    t_pool.heads[c] = b->next;
    return b;
  }
  void* p = std::malloc(std::size_t(1) << (c + kMinShift));
  if (!p) throw std::bad_alloc();
  return p;
}

void pool_deallocate(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  if (bytes > (std::size_t(1) << kMaxShift)) {
    std::free(p);
    return;
  }
  std::size_t c = class_of(bytes);
  auto* b = static_cast<FreeBlock*>(p);
  b->next = t_pool.heads[c];
  t_pool.heads[c] = b;
}

}  // namespace ui::detail
