#include "ui/router.hpp"

namespace ui {

void Navigator::push(std::string path) const {
  s_->history.push_back(path);
  s_->path.set(std::move(path));
  s_->pushes.set(s_->pushes.peek() + 1);
}

Node router(std::function<Node(const std::string&)> render_path, std::function<bool(std::string_view)> is_route,
            std::string start) {
  auto body = [render_path = std::move(render_path), is_route = std::move(is_route), start = std::move(start)] {
    Navigator nav = use_context_provider([&] {
      Navigator n;
      n.s_ = std::make_shared<Navigator::State>();
      n.s_->path.set(start);
      n.s_->history.push_back(start);
      n.s_->is_route = is_route;
      return n;
    });
    const std::string& path = nav.read();
    unsigned long generation = nav.s_->pushes.read();
    // A new key at every push: the old screen is unmounted, the new one mounted fresh.
    return fragment({render_path(path)}).key(std::to_string(generation));
  };
  return component(std::move(body));
}

Navigator& navigator() { return find_context<Navigator>(); }

Node link(std::string target) {
  Navigator* nav = try_find_context<Navigator>();
  if (!nav || !nav->is_route(target)) return el("a").attr("href", std::move(target));
  Navigator handle = *nav;
  return el("a").attr("href", target).on("click", [handle, target] { handle.push(target); });
}

}  // namespace ui
