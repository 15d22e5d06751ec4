#pragma once
// The window: an SDL2 window (or an offscreen surface) with an OpenGL context, the renderer
// in it, and the keyboard and mouse read as the input bindings name them. SDL stays in
// window.cpp; callers see plain data.
#include <memory>
#include <string>
#include <vector>

#include "engine/input/bindings.h"
#include "engine/core/math.h"
#include "engine/render/gl/renderer.h"

namespace engine::window {

struct WindowOptions {
    int width = 1080;        ///< pixels of the drawing surface
    int height = 1920;
    bool offscreen = false;  ///< no screen: SDL's offscreen driver (EGL), nothing shown
    std::string title = "ember";
};

/// What the devices did since the last poll.
struct FrameInput {
    bool closed = false;            ///< the window was closed
    DeviceState devices;            ///< keys and buttons held, mouse motion (bindings' names)
    std::vector<std::string> pressed;  ///< physical keys that went down since the last poll
    bool hasPointer = false;        ///< the mouse is over the window
    Vec2 pointer;                   ///< window pixels from the bottom-left corner
    bool pointerDown = false;       ///< left button held (a touch on a touch screen)
    bool pointerPressed = false;    ///< went down since the last poll
};

class Window {
public:
    /// Opens a window (or an offscreen surface) with an OpenGL 3.3 core context, falling back to
    /// OpenGL ES 3.0 (EMBER_GL=gles asks for ES first), and sets up the renderer.
    static std::unique_ptr<Window> Open(const WindowOptions& options, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    gl::Renderer& Renderer() { return *m_renderer; }
    bool IsGles() const { return m_gles; }
    /// Size of the drawing surface in pixels now (a window may be resized).
    void DrawableSize(int& width, int& height) const;
    /// Reads the events since the last call.
    FrameInput Poll();
    void Present();
    /// Plays mixed 16-bit stereo samples through the sound card (opened on first use).
    void QueueAudio(const std::vector<int16_t>& interleaved, int sampleRate);

private:
    Window() = default;
    struct Sdl;
    std::unique_ptr<Sdl> m_sdl;
    std::unique_ptr<gl::Renderer> m_renderer;
    bool m_gles = false;
};

/// Writes RGBA pixels (top row first) as a PNG file; false with the cause in error.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string& error);

}  // namespace engine::window
