/*
 * Parses the address with GLib and accepts it only when parsing succeeds, the scheme is http or
 * https in any letter case, and the host is not empty.
 */
#include "platform/gui/browser_url.hpp"

#include <glib.h>

#include <string>

namespace platform::gui {

bool is_browser_url(std::string_view url) {
  std::string text(url);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  bool ok = scheme && (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
            host && *host;
  g_uri_unref(uri);
  return ok;
}

}  // namespace platform::gui
