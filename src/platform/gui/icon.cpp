#include "platform/gui/icon.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace platform::gui {

std::optional<Icon> decode_ico(std::span<const std::uint8_t> bytes) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("ico", &error);
  if (!loader) {
    g_clear_error(&error);
    return std::nullopt;
  }
  // The ICO loader picks the largest, deepest image of the file.
  bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  g_clear_error(&error);
  ok = gdk_pixbuf_loader_close(loader, &error) && ok;  // closed exactly once, also after a failed write
  g_clear_error(&error);
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  std::optional<Icon> icon;
  if (pixbuf && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 && gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB) {
    GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf) ? GDK_PIXBUF(g_object_ref(pixbuf))
                                                      : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
    Icon out;
    out.width = gdk_pixbuf_get_width(rgba);
    out.height = gdk_pixbuf_get_height(rgba);
    const int stride = gdk_pixbuf_get_rowstride(rgba);
    const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
    out.rgba.reserve(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y) {
      const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
      out.rgba.insert(out.rgba.end(), row, row + static_cast<std::ptrdiff_t>(out.width) * 4);
    }
    g_object_unref(rgba);
    icon = std::move(out);
  }
  g_object_unref(loader);
  return icon;
}

}  // namespace platform::gui
