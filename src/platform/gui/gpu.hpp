// Whether the web view's drawing would run on a GPU. Without one, WebKit's
// accelerated mode runs GL on a software rasterizer, which costs a core many
// times what WebKit's own drawing without acceleration costs.
#pragma once

#include <string_view>

namespace platform::gui {

// True when a GL renderer name (the GL_RENDERER string) is a software rasterizer;
// an empty name (no renderer could be asked) counts as one.
bool software_renderer(std::string_view gl_renderer);

// True when GL renders on a GPU here: a DRM render node exists and the renderer
// EGL gives there is not a software one. Decided at the first call.
bool gpu_renders();

}  // namespace platform::gui
