// Process-wide cells: APP_DATA, APP_CONFIG, APP_PROJECT.
//
// Each is filled once and never emptied. APP_CONFIG and APP_PROJECT hold
// their record behind a reader-writer lock. Rules for the locks:
//  - take a lock only to copy fields out, set a field or replace the whole
//    record, and release it at once (never across a suspension point or a
//    page-script evaluation);
//  - never hold both locks at the same time;
//  - release APP_CONFIG's write lock before calling save_config_encrypted,
//    which may take it to fill in an empty project folder.
//
//   if (auto* cell = APP_CONFIG.get()) {
//     std::string key = cell->read()->api_key;   // guard ends with the statement
//   }
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "model/data.hpp"

namespace cells {

// A value guarded by a reader-writer lock. read()/write() return guards that
// hold the lock while they live.
template <class T>
class RwLock {
 public:
  explicit RwLock(T value) : value_(std::move(value)) {}

  class ReadGuard {
   public:
    explicit ReadGuard(const RwLock& l) : lock_(l.mutex_), value_(l.value_), holders_(l.holders_) { ++holders_; }
    ~ReadGuard() { --holders_; }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }

   private:
    std::shared_lock<std::shared_mutex> lock_;
    const T& value_;
    std::atomic<int>& holders_;
  };

  class WriteGuard {
   public:
    explicit WriteGuard(RwLock& l) : lock_(l.mutex_), value_(l.value_), holders_(l.holders_) { ++holders_; }
    ~WriteGuard() { --holders_; }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;
    T& operator*() const { return value_; }
    T* operator->() const { return &value_; }

   private:
    std::unique_lock<std::shared_mutex> lock_;
    T& value_;
    std::atomic<int>& holders_;
  };

  ReadGuard read() const { return ReadGuard(*this); }
  WriteGuard write() { return WriteGuard(*this); }

  // True while a guard of either kind lives (for checks of the lock rules).
  bool held() const { return holders_.load() > 0; }

 private:
  mutable std::shared_mutex mutex_;
  mutable std::atomic<int> holders_{0};
  T value_;
};

// Filled at most once; the value lives until the process ends.
template <class T>
class OnceCell {
 public:
  // nullptr while empty.
  T* get() const { return value_.load(std::memory_order_acquire); }

  // Fills the cell with T(args...); false (and nothing made) if it was
  // already filled.
  template <class... Args>
  bool set(Args&&... args) {
    std::lock_guard lock(fill_);
    if (get() != nullptr) return false;
    owned_ = std::make_unique<T>(std::forward<Args>(args)...);
    value_.store(owned_.get(), std::memory_order_release);
    return true;
  }

 private:
  std::mutex fill_;
  std::unique_ptr<T> owned_;
  std::atomic<T*> value_{nullptr};
};

}  // namespace cells

// The start-up properties (the per-user data directory); only read after start-up.
inline cells::OnceCell<model::data::AppProps> APP_DATA;
// The current configuration.
inline cells::OnceCell<cells::RwLock<model::data::AppConfig>> APP_CONFIG;
// The open project.
inline cells::OnceCell<cells::RwLock<model::data::ProjectFile>> APP_PROJECT;
