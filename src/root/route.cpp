/*
 * Turns path texts into routes and routes into screens. from_str strips any fragment, query and
 * one trailing slash, splits the rest into percent-decoded segments and matches the first against
 * each route's path word; on a miss it returns every attempt so message can explain it.
 */
#include "root/route.hpp"

#include "platform/text.hpp"
#include "root/select_folder.hpp"
#include "view/config.hpp"
#include "view/edit.hpp"
#include "view/eula.hpp"
#include "view/login.hpp"
#include "view/menu.hpp"
#include "view/new/screen.hpp"

namespace {

// The value of one hex digit in either case, or -1 so the caller rejects the pair.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each "%" with two hex digits stands for one byte; when the bytes are not UTF-8,
// the text stays as it was.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A "%" without two hex digits after it stays literal: "%zz" and a final "%4" are kept as they
    // are.
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]);
      int lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // "%C3%A9" gives the bytes C3 and A9, the UTF-8 form of "é".
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  // "%FF" alone decodes to a lone byte that is not UTF-8, so the whole segment comes back
  // undecoded.
  if (!platform::text::is_utf8(out)) return std::string(s);
  return out;
}

std::string join(const std::vector<std::string>& parts, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < parts.size(); ++i) {
    if (i > from) out += '/';
    out += parts[i];
  }
  return out;
}

}  // namespace

RouteParsed Route::from_str(std::string_view text) {
  std::string_view rest = text;
  // No route takes a fragment or a query: both are dropped unread.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  if (auto q = rest.find('?'); q != std::string_view::npos) rest = rest.substr(0, q);
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  // "/" and "/?x" pass and leave rest empty, so no segment is made and the login route is
  // returned.
  if (text.empty() || text.front() != '/') return RouteParseError{};

  std::vector<std::string> segments;
  std::size_t start = 1;  // the piece before the leading "/" is dropped
  while (start <= rest.size()) {
    std::size_t slash = rest.find('/', start);
    if (slash == std::string_view::npos) slash = rest.size();
    segments.push_back(percent_decode(rest.substr(start, slash - start)));
    start = slash + 1;
  }
  if (segments.empty()) return Route(LoginForm);

  RouteParseError error;
  // LoginForm's path has no word, so it always fails with every segment left over: "/x/y" records
  // LoginForm left over "x/y", then each other route with "x" differing.
  error.attempts.push_back({LoginForm, RouteAttempt::LeftOver, join(segments, 0)});
  for (Variant v : all) {
    if (v == LoginForm) continue;
    std::string_view word = Route(v).path().substr(1);
    if (segments[0] != word) {
      error.attempts.push_back({v, RouteAttempt::SegmentDiffers, segments[0]});
      continue;
    }
    // A matching word followed by more, as in "/tab_new/1", records "1" left over and keeps
    // trying.
    if (segments.size() > 1) {
      error.attempts.push_back({v, RouteAttempt::LeftOver, join(segments, 1)});
      continue;
    }
    return Route(v);
  }
  return error;
}

std::string RouteParseError::message() const {
  if (attempts.empty()) return "route parse error: the path does not begin with \"/\"";
  std::string out = "route parse error: no route matches:";
  for (const auto& a : attempts) {
    out += " ";
    out += Route(a.route).name();
    out += a.reason == RouteAttempt::SegmentDiffers ? " (segment \"" + a.text + "\" differs)"
                                               : " (left over \"" + a.text + "\")";
    out += ";";
  }
  // Drops the ";" after the last attempt.
  out.pop_back();
  return out;
}

ui::Node Route::render(int level) const {
  // Routes have one level; any deeper level renders nothing.
  if (level != 0) return ui::empty();
  switch (v_) {
    case LoginForm: return ui::component(view::login::LoginForm);
    case TabEULA: return ui::component(view::eula::TabEULA);
    case TabConfig: return ui::component(view::config::TabConfig);
    case TabEdit: return ui::component(view::edit::TabEdit);
    case TabNew: return ui::component(view::new_::TabNew);
    case AppMenu: return ui::component(view::menu::AppMenu);
    case TabSelectFolder: return ui::component(::TabSelectFolder);
  }
  return ui::empty();
}
