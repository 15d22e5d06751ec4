/*
 * Wraps SDL and OpenGL behind plain data. Open starts SDL, tries up to two kinds of context and
 * sets up the renderer in the one that works; any failure fills error and returns null, and the
 * half-built Window cleans up after itself. After that a caller polls for input, draws through the
 * renderer and presents. The SDL handles live together in Sdl, whose destructor releases them,
 * while audio stays closed until the first non-empty block of samples is queued. WritePng stands
 * apart and needs no window.
 */
#include "engine/window/window.h"

#include <SDL2/SDL.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#endif

namespace engine::window {

namespace {

/// The bindings' name of a key, or null for keys they do not name.
const char* KeyName(SDL_Scancode sc) {
    static const char* const kLetters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                           "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
    static const char* const kDigits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    static const char* const kF[] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12"};
    // The range tests rely on SDL numbering these scancodes consecutively, with 0 after 9, which
    // is why "0" ends kDigits. Scancodes name physical positions, so the result does not follow
    // the keyboard layout.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return kLetters[sc - SDL_SCANCODE_A];
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return kDigits[sc - SDL_SCANCODE_1];
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return kF[sc - SDL_SCANCODE_F1];
    switch (sc) {
        case SDL_SCANCODE_UP: return "up";
        case SDL_SCANCODE_DOWN: return "down";
        case SDL_SCANCODE_LEFT: return "left";
        case SDL_SCANCODE_RIGHT: return "right";
        case SDL_SCANCODE_SPACE: return "space";
        case SDL_SCANCODE_RETURN: return "return";
        case SDL_SCANCODE_ESCAPE: return "escape";
        case SDL_SCANCODE_TAB: return "tab";
        case SDL_SCANCODE_BACKSPACE: return "backspace";
        case SDL_SCANCODE_LSHIFT: return "left shift";
        case SDL_SCANCODE_RSHIFT: return "right shift";
        case SDL_SCANCODE_LCTRL: return "left ctrl";
        case SDL_SCANCODE_RCTRL: return "right ctrl";
        case SDL_SCANCODE_LALT: return "left alt";
        case SDL_SCANCODE_RALT: return "right alt";
        case SDL_SCANCODE_INSERT: return "insert";
        case SDL_SCANCODE_DELETE: return "delete";
        case SDL_SCANCODE_HOME: return "home";
        case SDL_SCANCODE_END: return "end";
        default: return nullptr;
    }
}

void* GetProc(const char* name) { return SDL_GL_GetProcAddress(name); }

/// Under AddressSanitizer: SDL and Mesa unload their GL drivers at exit, and the leak checker
/// then reports the drivers' own start-up allocations from modules it can no longer name.
/// Keeping the libraries loaded (RTLD_NODELETE) leaves their memory reachable, so what the
/// leak checker reports is ours.
void PinGlLibraries() {
#if defined(__SANITIZE_ADDRESS__)
    // A static initialiser runs once per process, however many windows are opened. A library that
    // is not present just makes its dlopen fail, which is ignored.
    static const bool pinned = [] {
        for (const char* lib : {"libEGL.so.1", "libEGL_mesa.so.0", "libglapi.so.0", "libGLESv2.so.2", "libOpenGL.so.0",
                                "libGL.so.1", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
            dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
        return true;
    }();
    (void)pinned;
#endif
}

}  // namespace

// Owns the SDL handles and releases them in dependency order: the context before its window, and
// SDL_Quit last. Null or zero members are skipped, so it can be destroyed at whatever point Open
// gives up.
struct Window::Sdl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    // Zero means no device is open; SDL never returns it for an opened one.
    SDL_AudioDeviceID audio = 0;
    int audioRate = 0;
    bool offscreen = false;
    ~Sdl() {
        if (audio) SDL_CloseAudioDevice(audio);
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

std::unique_ptr<Window> Window::Open(const WindowOptions& o, std::string& error) {
    if (o.width <= 0 || o.height <= 0 || o.width > 16384 || o.height > 16384) {
        error = "window size " + std::to_string(o.width) + "x" + std::to_string(o.height) + " is out of range";
        return nullptr;
    }
    PinGlLibraries();
    // No screen is needed offscreen: SDL's offscreen driver draws through EGL.
    if (o.offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // The constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<Window> w(new Window());
    w->m_sdl = std::make_unique<Sdl>();
    w->m_sdl->offscreen = o.offscreen;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start the video system: ") + SDL_GetError();
        return nullptr;
    }
    // SDL falls back to its offscreen driver when there is no display; a window nobody can see
    // would run until killed, so only an explicit SDL_VIDEODRIVER=offscreen gets one.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (!o.offscreen && driver && std::strcmp(driver, "offscreen") == 0 && !(asked && std::strcmp(asked, "offscreen") == 0)) {
        error = "no screen to open a window on (is DISPLAY set?); `ember run --shots-at` draws without one";
        return nullptr;
    }
    const char* want = std::getenv("EMBER_GL");
    const bool esFirst = want && std::strcmp(want, "gles") == 0;
    Uint32 flags = SDL_WINDOW_OPENGL | (o.offscreen ? SDL_WINDOW_HIDDEN : SDL_WINDOW_RESIZABLE);
    for (int attempt = 0; attempt < 2 && !w->m_sdl->context; ++attempt) {
        // By default attempt 0 gives (true == false), so desktop GL 3.3 goes first and ES 3.0
        // second; with EMBER_GL=gles the order is reversed. Any other value of the variable counts
        // as the default.
        const bool gles = (attempt == 0) == esFirst;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        // The GL attributes must be set before the window is created, so a second attempt needs a
        // new window and not just a new context.
        if (w->m_sdl->window) SDL_DestroyWindow(w->m_sdl->window);
        w->m_sdl->window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width,
                                            o.height, flags);
        if (!w->m_sdl->window) continue;
        w->m_sdl->context = SDL_GL_CreateContext(w->m_sdl->window);
        w->m_gles = gles;
    }
    if (!w->m_sdl->context) {
        error = std::string("cannot make an OpenGL 3.3 or OpenGL ES 3.0 context: ") + SDL_GetError();
        return nullptr;
    }
    // On screen, Present waits for the display's refresh; offscreen there is none to wait for, so
    // frames run as fast as they are drawn.
    SDL_GL_SetSwapInterval(o.offscreen ? 0 : 1);
    w->m_renderer = std::make_unique<gl::Renderer>();
    // Comes after context creation because the renderer looks up its GL functions through GetProc,
    // for the flavour of GL that was obtained.
    if (!w->m_renderer->Init(&GetProc, w->m_gles, error)) return nullptr;
    return w;
}

// Defined in this file because unique_ptr can only delete Sdl where the type is complete.
Window::~Window() {
    m_renderer.reset();  // its GL objects go before the context
}

void Window::DrawableSize(int& width, int& height) const { SDL_GL_GetDrawableSize(m_sdl->window, &width, &height); }

// Reads input in two ways. Events give what happened since the last poll, such as presses and
// summed mouse motion, so a quick tap is still seen; the state queries give what is held now. The
// event loop must run first, because SDL updates those states while it pumps events.
FrameInput Window::Poll() {
    FrameInput in;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: in.closed = true; break;
            case SDL_KEYDOWN:
                // Auto-repeat is skipped, so holding a key reports a single press.
                if (!e.key.repeat)
                    if (const char* name = KeyName(e.key.keysym.scancode)) in.pressed.emplace_back(name);
                break;
            case SDL_MOUSEMOTION:
                in.devices.mouseX += float(e.motion.xrel);
                in.devices.mouseY -= float(e.motion.yrel);  // up is positive
                break;
            case SDL_MOUSEWHEEL: in.devices.mouseWheel += float(e.wheel.y); break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT) in.pointerPressed = true;
                break;
            default: break;
        }
    }
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    for (int sc = 0; sc < count; ++sc)
        if (keys[sc])
            if (const char* name = KeyName(SDL_Scancode(sc))) in.devices.held.insert(name);
    int mx = 0, my = 0;
    Uint32 buttons = SDL_GetMouseState(&mx, &my);
    if (buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) in.devices.held.insert("mouse 0");
    if (buttons & SDL_BUTTON(SDL_BUTTON_RIGHT)) in.devices.held.insert("mouse 1");
    if (buttons & SDL_BUTTON(SDL_BUTTON_MIDDLE)) in.devices.held.insert("mouse 2");
    in.pointerDown = (buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0;
    int ww = 1, wh = 1;
    SDL_GetWindowSize(m_sdl->window, &ww, &wh);
    in.hasPointer = !m_sdl->offscreen && SDL_GetMouseFocus() == m_sdl->window;
    // SDL counts y down from the top, so it is flipped: in a window 600 high, a mouse y of 10
    // becomes 590. The height comes from SDL_GetWindowSize because mouse positions use window
    // units, which can differ from drawable pixels on high-density displays.
    in.pointer = Vec2{float(mx), float(wh - my)};
    return in;
}

void Window::Present() { SDL_GL_SwapWindow(m_sdl->window); }

// Failing to open the sound card is silent: the samples are dropped and the next call tries again.
// The rate passed when the device opens stays in force, so callers must keep to one rate.
void Window::QueueAudio(const std::vector<int16_t>& interleaved, int sampleRate) {
    if (interleaved.empty()) return;
    if (!m_sdl->audio) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
        SDL_AudioSpec want{}, got{};
        want.freq = sampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        // The final 0 allows no format changes, so SDL converts to the hardware's format itself
        // and the samples can be queued as they are.
        m_sdl->audio = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
        if (!m_sdl->audio) return;
        m_sdl->audioRate = sampleRate;
        // SDL opens devices paused; nothing would be heard without this.
        SDL_PauseAudioDevice(m_sdl->audio, 0);
    }
    // The length is in bytes: 1024 stereo frames are 2048 samples, or 4096 bytes. SDL copies the
    // data, so the caller's vector may be reused at once.
    SDL_QueueAudio(m_sdl->audio, interleaved.data(), Uint32(interleaved.size() * sizeof(int16_t)));
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string& error) {
    // The buffer must hold exactly four bytes a pixel, so 10x20 needs 800. Widening to size_t
    // before multiplying keeps large sizes from overflowing int.
    if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4) {
        error = "no picture to write to " + path;
        return false;
    }
    // The last argument is the row stride in bytes; rows are packed with no padding.
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace engine::window
