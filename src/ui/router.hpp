// The router: the current path text, the history of pushes, and the screen of the
// current path, mounted afresh at every push.
//
//   ui::Node window() {
//     return ui::router<Route>();           // Route::from_str(text), route.render(level)
//   }
//   // anywhere below the router: a component, a handler, a task
//   ui::navigator().push(Route(Route::AppMenu));   // a route of the program's table
//   ui::link("/tab_eula").text("EULA");      // router link: a click pushes the route
//   ui::link("https://example.org/");        // not a route: an outside address
//
// A push unmounts the old screen (its signals, effects and tasks end) and mounts
// the new one with fresh state, also when the path is the same.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/node.hpp"
#include "ui/scope.hpp"
#include "ui/signal.hpp"

namespace ui {

namespace detail {
struct RouterProps;
Node router_view(const RouterProps& props);
}  // namespace detail

class Navigator {
 public:
  // Goes to the path (recorded in the history) and mounts its screen afresh.
  void push(std::string path) const;
  template <class R, class = decltype(std::declval<const R&>().path())>
  void push(const R& route) const {
    push(std::string(route.path()));
  }

  const std::string& current() const { return s_->path.peek(); }  // no subscription
  const std::string& read() const { return s_->path.read(); }     // subscribes
  const std::vector<std::string>& history() const { return s_->history; }
  // True when the target text is one of the router's routes.
  bool is_route(std::string_view target) const { return s_->is_route(target); }

  friend bool operator==(const Navigator& a, const Navigator& b) { return a.s_ == b.s_; }

 private:
  friend Node detail::router_view(const detail::RouterProps& props);
  struct State {
    Signal<std::string> path;
    Signal<unsigned long> pushes{0};
    std::vector<std::string> history;
    std::function<bool(std::string_view)> is_route;
  };
  std::shared_ptr<State> s_;
};

// The router component: renders render_path(current path); is_route tells link
// targets that are routes from outside addresses.
Node router(std::function<Node(const std::string&)> render_path, std::function<bool(std::string_view)> is_route,
            std::string start = "/");

// The router over a route type R: R::from_str(text) yields a result testable as a
// bool whose operator* is the route; route.render(0) is the screen. A path that
// does not parse renders nothing.
template <class R>
Node router(std::string start = "/") {
  return router(
      [](const std::string& path) -> Node {
        auto parsed = R::from_str(path);
        if (!parsed) return empty();
        return (*parsed).render(0);
      },
      [](std::string_view target) { return static_cast<bool>(R::from_str(target)); }, std::move(start));
}

// The navigator of the router above the current scope; aborts when there is none.
Navigator& navigator();

// An anchor to target: a router link (a click pushes it) when the router above
// knows the target as a route, otherwise a plain anchor to an outside address.
Node link(std::string target);

}  // namespace ui
