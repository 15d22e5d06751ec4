#pragma once
// The immediate-mode UI drawn through Dear ImGui: the world's last OnGUI draw list, each
// texture and label where its rectangle says, and the developer overlay as a window over it.
// Dear ImGui lays them out into vertices; the renderer draws those with its own UI shader, so
// the same pass runs on desktop OpenGL and OpenGL ES. This file and its .cpp are the only
// ones that see Dear ImGui.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/gui.h"

namespace engine::gl {

/// Triangles of one pass, in canvas pixels (origin bottom-left, y up).
struct GuiMesh {
    struct Vertex {
        float x, y, u, v;
        uint32_t rgba;  ///< red in the lowest byte
    };
    struct Command {
        uintptr_t texture = 0;
        float clip[4] = {};  ///< x0, y0, x1, y1 in canvas pixels
        uint32_t first = 0;  ///< first index
        uint32_t count = 0;
    };
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<Command> commands;
};

class ImGuiPass {
public:
    /// A GuiDraw texture as the renderer has it: its texture and the tint to draw it with.
    struct Tinted {
        uintptr_t texture = 0;
        Color color;
    };
    using TextureOf = std::function<Tinted(const GuiDraw&)>;
    /// Uploads the font atlas (RGBA, width x height, top row first) and names its texture.
    using UploadAtlas = std::function<uintptr_t(const uint8_t* rgba, int width, int height)>;

    /// fontFile: the TrueType font; lineHeightPerPixel: line height of the font at one pixel
    /// size (em) so that a size of N pixels means what it means for the canvas's texts.
    ImGuiPass(std::string fontFile, float lineHeightPerPixel);
    ~ImGuiPass();
    ImGuiPass(const ImGuiPass&) = delete;
    ImGuiPass& operator=(const ImGuiPass&) = delete;

    /// One pass: the draws in drawing order, then the overlay's lines (none: no window), on a
    /// screen of width x height canvas pixels.
    const GuiMesh& Build(const std::vector<GuiDraw>& order, const std::vector<std::string>& overlay, int width,
                         int height, const TextureOf& textureOf, const UploadAtlas& upload);

    /// Label sizes are clamped to this many pixels, and at most kMaxSizes sizes are baked;
    /// later ones are drawn scaled from the nearest baked size.
    static constexpr int kMaxPixels = 256;
    static constexpr int kMaxSizes = 12;
    /// Pixel size of a label whose style leaves it at 0, and of the overlay's lines.
    static constexpr int kDefaultPixels = 14;

private:
    void OverlayWindow(const std::vector<std::string>& overlay, int pixels);
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace engine::gl
