/*
 * Backs the scope layer with misuse aborts naming demangled types, ordered reaction numbers,
 * effect and deferred runs, and scope teardown. Effect runs pair an untracked cleanup with a
 * tracked body, so only the body's reads resubscribe the effect.
 */
#include "ui/scope.hpp"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>

namespace ui {

namespace detail {

void fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

std::string type_name(const std::type_info& t) {
  int status = 0;
  char* name = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  // When demangling fails, the raw mangled name is used.
  std::string out = status == 0 && name ? name : t.name();
  std::free(name);
  return out;
}

namespace {
std::uint64_t g_reaction_seq = 0;
}

// Each new reaction takes the next number of one process-wide counter, so a later-made reaction
// has a larger seq_.
Reaction::Reaction(Scope* scope) : scope_(scope), alive_(scope->alive_token()), seq_(++g_reaction_seq) {}

void Effect::run() {
  ScopeGuard g(scope());
  {
    // The cleanup runs untracked, so signals it reads do not subscribe this effect.
    ObserverGuard untracked(nullptr);
    cleanup_.run();
  }
  ObserverGuard track(this);
  cleanup_.fn = fn_();
}

void Deferred::run() {
  ScopeGuard g(scope());
  ObserverGuard untracked(nullptr);
  // Moving the list out first means work queued through then() while these run lands in the fresh
  // work_, not in the loop being walked.
  auto work = std::move(work_);
  work_.clear();
  for (auto& w : work) w();
}

Scope& rendering_scope(const char* hook) {
  Scope* s = current_scope();
  if (!s || !s->rendering()) fail(std::string("ui: ") + hook + " called outside a component render");
  return *s;
}

Scope& calling_scope(const char* what) {
  Scope* s = current_scope();
  if (!s) fail(std::string("ui: ") + what + " called with no current component scope");
  return *s;
}

}  // namespace detail

Scope::Scope(Scope* parent) : parent_(parent), depth_(parent ? parent->depth_ + 1 : 0) {}

Scope::~Scope() {
  // Tasks first: they may refer to hook state; then hooks, last made first.
  alive_.reset();
  tasks_.clear();
  while (!hooks_.empty()) hooks_.pop_back();
  contexts_.clear();
}

}  // namespace ui
