#pragma once
// The OpenGL renderer: draws what a World holds, reading the scene and never changing it.
//
// Sections of renderer.cpp:
//   [shaders]    one source per program, compiled as GLSL 3.30 core or GLSL ES 3.00
//   [resources]  meshes, terrain maps, images and font atlases on the GPU
//   [scene]      sky, terrain, grass blades, objects (meshes, else collider shapes), particles
//   [canvas]     the UI canvas (images, raw images, texts, controls, panel groups)
//   [gui]        the immediate-mode UI's last pass and the developer overlay
//
// Canvas pixels are the world's screen pixels (`--screen`); a target of another size scales
// them. The particles are the renderer's own (particles.h): call Update once a frame.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/gl/font.h"
#include "engine/render/gl/gl_api.h"
#include "engine/render/gl/particles.h"

namespace engine {
class World;
class Object;
class Terrain;
}

namespace engine::gl {

/// Colours of the terrain's texture layers, by layer index (layers past the list take the last).
struct TerrainPalette {
    std::vector<Color> layers{
        {0.33f, 0.52f, 0.20f},  // grass
        {0.66f, 0.58f, 0.33f},  // dry ground
        {0.50f, 0.50f, 0.50f},  // rock
        {0.09f, 0.08f, 0.07f},  // burnt ground
    };
    Color grass{0.20f, 0.45f, 0.10f};  ///< tint of grass prototype 0 at full density
    Color burntGrass{0.16f, 0.13f, 0.09f};  ///< tint of prototype 1 and later

    /// Images tiled over the layers (files under data/, found by FindDataFile), by layer
    /// index; a layer past the list, with an empty name or with a file that cannot be read
    /// has its flat colour. Only the first kMaxLayerTextures layers can have one.
    std::vector<std::string> textures{"textures/terrain/grass.png", "textures/terrain/dry-ground.png",
                                      "textures/terrain/rock.png", "textures/terrain/burnt-ground.png"};
    float textureTile = 6;  ///< world units that one repeat of a layer texture covers
    static constexpr int kMaxLayerTextures = 8;

    /// Grass blades (grass.h) stand within this many world units of the camera, at most
    /// maxGrassBlades of them; 0 blades: the densities only tint the ground.
    float grassRadius = 60;
    size_t maxGrassBlades = 40000;
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Loads the entry points and compiles the shaders in the current context (gles: the
    /// context is OpenGL ES 3). False with the cause in error.
    bool Init(GetProcAddress get, bool gles, std::string& error);
    /// "OpenGL 4.5 (Core Profile) Mesa ... on llvmpipe ..."
    std::string Description() const;

    /// Advances the particles by the world's last frame time.
    void Update(World& world);
    /// Draws the world into the bound framebuffer of width x height pixels.
    void Draw(World& world, int width, int height);
    /// Lines of text drawn in the top-left corner over everything (the developer overlay);
    /// empty: none.
    void SetOverlay(std::vector<std::string> lines) { m_overlay = std::move(lines); }

    /// A fixed view used instead of the scene's main camera (pictures from a chosen place).
    struct View {
        Vec3 position;
        Vec3 eulerDegrees;  ///< the engine's Euler convention
        float fieldOfView = 60;
    };
    void SetViewOverride(std::optional<View> view) { m_view = view; }

    const ParticleField& Particles() const { return m_particles; }
    TerrainPalette& Palette() { return m_palette; }

    /// An offscreen target of the given size, made or resized on demand, bound for drawing.
    bool BindOffscreen(int width, int height, std::string& error);
    /// Waits until the GPU has drawn everything asked of it (for timing).
    void Finish();
    /// Binds the window's own framebuffer for drawing.
    void BindWindow();
    /// Reads the bound framebuffer as RGBA, top row first.
    void ReadPixels(int width, int height, std::vector<uint8_t>& rgba);

    /// Terrains with finer height maps are drawn from this many samples a side.
    static constexpr int kMaxTerrainSide = 257;

private:
    void DrawTerrain(Terrain& terrain);
    void DrawGrass(Terrain& terrain);
    void DrawCanvas(World& world);
    void DrawGui(World& world);

    struct Impl;
    std::unique_ptr<Impl> m;
    Api m_gl;
    bool m_gles = false;
    ParticleField m_particles;
    TerrainPalette m_palette;
    std::vector<std::string> m_overlay;
    std::optional<View> m_view;
};

}  // namespace engine::gl
