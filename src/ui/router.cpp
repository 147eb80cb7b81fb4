#include "ui/router.hpp"

namespace ui {

void Navigator::push(std::string path) const {
  s_->history.push_back(path);
  s_->path.set(std::move(path));
  s_->pushes.set(s_->pushes.peek() + 1);
}

namespace detail {
struct RouterSetup {
  std::function<Node(const std::string&)> render_path;
  std::function<bool(std::string_view)> is_route;
  std::string start;
};

// A new setup per render of the router's parent: the router renders again then,
// with the functions it was last given; the screen below it is not rendered again.
struct RouterProps {
  std::shared_ptr<const RouterSetup> setup;
  bool operator==(const RouterProps&) const = default;
};

Node router_view(const RouterProps& props) {
  const RouterSetup& setup = *props.setup;
  Navigator nav = use_context_provider([&] {
    Navigator n;
    n.s_ = std::make_shared<Navigator::State>();
    n.s_->path.set(setup.start);
    n.s_->history.push_back(setup.start);
    return n;
  });
  nav.s_->is_route = setup.is_route;
  const std::string& path = nav.read();
  unsigned long generation = nav.s_->pushes.read();
  // A new key at every push: the old screen is unmounted, the new one mounted fresh.
  return fragment({setup.render_path(path)}).key(std::to_string(generation));
}
}  // namespace detail

Node router(std::function<Node(const std::string&)> render_path, std::function<bool(std::string_view)> is_route,
            std::string start) {
  auto setup = std::make_shared<const detail::RouterSetup>(
      detail::RouterSetup{std::move(render_path), std::move(is_route), std::move(start)});
  return component(detail::router_view, detail::RouterProps{std::move(setup)});
}

Navigator& navigator() { return find_context<Navigator>(); }

Node link(std::string target) {
  Navigator* nav = try_find_context<Navigator>();
  if (!nav || !nav->is_route(target)) return el("a").attr("href", std::move(target));
  Navigator handle = *nav;
  return el("a").attr("href", target).on("click", [handle, target] { handle.push(target); });
}

}  // namespace ui
