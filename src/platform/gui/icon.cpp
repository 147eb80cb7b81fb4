/*
 * Picks the largest image listed in an ICO file, decodes it with GdkPixbuf and copies the pixels
 * into a tightly packed RGBA buffer. decode_largest checks the 6-byte header, scans the 16-byte
 * directory entries and skips any whose data lies outside the file. A PNG payload goes straight to
 * the PNG loader. Any other payload gets a new one-entry ICO header, so GdkPixbuf's ICO loader
 * sees only that image. decode_ico then keeps only 8-bit RGB results and adds an alpha channel
 * when one is missing.
 */
#include "platform/gui/icon.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

namespace platform::gui {

namespace {

// Little-endian reads; the caller must make sure that 2 or 4 bytes are in range.
unsigned le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
unsigned le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned>(p[3]) << 24);
}

// Returns a pixbuf holding its own reference, which outlives the unref of the loader, or null on
// any failure.
GdkPixbuf* load_with(const char* type, std::span<const std::uint8_t> bytes) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &error);
  if (!loader) {
    g_clear_error(&error);
    return nullptr;
  }
  bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  g_clear_error(&error);
  ok = gdk_pixbuf_loader_close(loader, &error) && ok;  // closed exactly once, also after a failed write
  g_clear_error(&error);
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf) g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

// The largest image of the file (a PNG, or a bitmap wrapped as a one-image ICO),
// decoded by GdkPixbuf, whose own ICO loader passes over PNG-compressed images.
GdkPixbuf* decode_largest(std::span<const std::uint8_t> bytes) {
  // The header must hold a reserved word of 0 and type 1 (icon), so a cursor file (type 2) is
  // refused.
  if (bytes.size() < 6 || le16(&bytes[0]) != 0 || le16(&bytes[2]) != 1) return nullptr;
  const unsigned count = le16(&bytes[4]);
  // Each entry takes 16 bytes after the 6-byte header; for example, 3 entries need at least 54
  // bytes.
  if (count == 0 || bytes.size() < 6 + 16ul * count) return nullptr;
  const std::uint8_t* best = nullptr;
  unsigned best_area = 0, best_bits = 0;
  for (unsigned i = 0; i < count; ++i) {
    const std::uint8_t* e = &bytes[6 + 16 * i];
    // A stored width or height of 0 means 256.
    const unsigned w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256, bits = le16(e + 6);
    const unsigned long size = le32(e + 8), offset = le32(e + 12);
    // Compared against the remaining length instead of adding offset and size, so a huge size
    // cannot wrap past the end check.
    if (size == 0 || offset > bytes.size() || size > bytes.size() - offset) continue;
    // A tie in area goes to the higher bit depth; for example, two 32x32 entries of 8 and 32 bits
    // pick the 32-bit one.
    if (w * h > best_area || (w * h == best_area && bits > best_bits)) {
      best = e;
      best_area = w * h;
      best_bits = bits;
    }
  }
  if (!best) return nullptr;
  auto image = bytes.subspan(le32(best + 12), le32(best + 8));
  static constexpr std::uint8_t PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (image.size() >= sizeof PNG_SIGNATURE && std::memcmp(image.data(), PNG_SIGNATURE, sizeof PNG_SIGNATURE) == 0) {
    return load_with("png", image);
  }
  // A 6-byte header followed by one 16-byte entry, 22 bytes in all.
  std::vector<std::uint8_t> single(6 + 16);
  single[2] = 1;  // type: icon
  single[4] = 1;  // one image
  // Copies the first 12 bytes of the chosen entry, up to and including its size; the offset is
  // written separately.
  std::memcpy(&single[6], best, 12);
  single[18] = 22;  // its data follows the directory
  single.insert(single.end(), image.begin(), image.end());
  return load_with("ico", single);
}

}  // namespace

std::optional<Icon> decode_ico(std::span<const std::uint8_t> bytes) {
  GdkPixbuf* pixbuf = decode_largest(bytes);
  if (!pixbuf) return std::nullopt;
  std::optional<Icon> icon;
  // Only 8-bit RGB pixbufs are used, so after any alpha is added each pixel is exactly 4 bytes.
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 && gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB) {
    GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf) ? GDK_PIXBUF(g_object_ref(pixbuf))
                                                      : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
    Icon out;
    out.width = gdk_pixbuf_get_width(rgba);
    out.height = gdk_pixbuf_get_height(rgba);
    const int stride = gdk_pixbuf_get_rowstride(rgba);
    const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
    out.rgba.reserve(static_cast<std::size_t>(out.width) * out.height * 4);
    // Copied row by row because the rowstride may pad rows beyond width * 4 bytes.
    for (int y = 0; y < out.height; ++y) {
      const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
      out.rgba.insert(out.rgba.end(), row, row + static_cast<std::ptrdiff_t>(out.width) * 4);
    }
    g_object_unref(rgba);
    icon = std::move(out);
  }
  g_object_unref(pixbuf);
  return icon;
}

}  // namespace platform::gui
