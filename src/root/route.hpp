// The program's screens and their path texts.
//
//   auto parsed = Route::from_str("/tab_new?x=1");   // parsed.route() == Route::TabNew
//   if (!parsed) platform::console::out_line(parsed.error().message());
//   ui::navigator().push(Route(Route::AppMenu));      // path "/tab_menu"
//   ui::Node screen = Route(Route::TabEdit).render(0);
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/node.hpp"

class RouteParsed;

class Route {
 public:
  // In this order: the order is the variant's index.
  enum Variant { LoginForm, TabEULA, TabConfig, TabEdit, TabNew, AppMenu, TabSelectFolder };
  static constexpr std::array<Variant, 7> all = {LoginForm, TabEULA, TabConfig, TabEdit,
                                                 TabNew,    AppMenu, TabSelectFolder};

  Route(Variant v = LoginForm) : v_(v) {}  // NOLINT: a variant is a route
  Variant variant() const { return v_; }
  int index() const { return static_cast<int>(v_); }
  const char* name() const {
    static constexpr const char* names[] = {"LoginForm", "TabEULA", "TabConfig",      "TabEdit",
                                            "TabNew",    "AppMenu", "TabSelectFolder"};
    return names[index()];
  }

  // The path text: "/", "/tab_eula", … "/tab_menu" for AppMenu. Inline, so that
  // the lib's handlers navigate by route without linking the screens.
  std::string_view path() const {
    static constexpr std::string_view paths[] = {"/",        "/tab_eula", "/tab_config",       "/tab_edit",
                                                 "/tab_new", "/tab_menu", "/tab_select_folder"};
    return paths[index()];
  }

  static RouteParsed from_str(std::string_view text);

  // The screen at level 0 (the route's component, no props); nothing deeper.
  ui::Node render(int level) const;

  friend bool operator==(Route a, Route b) { return a.v_ == b.v_; }

 private:
  Variant v_;
};

// Why one route did not match a path text.
struct RouteAttempt {
  Route::Variant route;
  enum Reason { SegmentDiffers, LeftOver } reason;
  std::string text;  // the decoded first segment, or the left-over segments joined by "/"
  friend bool operator==(const RouteAttempt&, const RouteAttempt&) = default;
};

struct RouteParseError {
  std::vector<RouteAttempt> attempts;  // every route tried; empty for a text without a leading "/"
  std::string message() const;
};

class RouteParsed {
 public:
  RouteParsed(Route r) : v_(r) {}                      // NOLINT
  RouteParsed(RouteParseError e) : v_(std::move(e)) {}  // NOLINT
  explicit operator bool() const { return std::holds_alternative<Route>(v_); }
  Route operator*() const { return route(); }
  Route route() const { return std::get<Route>(v_); }
  const RouteParseError& error() const { return std::get<RouteParseError>(v_); }

 private:
  std::variant<Route, RouteParseError> v_;
};
