/*
 * Draws a frame of a world with OpenGL or OpenGL ES: ground, grass, objects, sky and particles,
 * then the canvas and the immediate-mode GUI on top. Init loads the API, compiles the programs and
 * makes the shared buffers, and must succeed before anything is drawn. Draw works out camera and
 * light and leaves the frame's matrix, sizes and quad batch in Impl, where its helpers pick them
 * up. Impl also caches textures, models and terrain data on the GPU from frame to frame. Update
 * steps the particles apart from drawing, so drawing twice does not age them.
 */
#include "engine/render/gl/renderer.h"

#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "engine/scene/world.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/color_grading.h"
#include "engine/render/gl/data_files.h"
#include "engine/render/gl/grading.h"
#include "engine/render/gl/grass.h"
#include "engine/render/gl/hud.h"
#include "engine/render/gl/meshes.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/gl/imgui_pass.h"
#include "engine/render/gl/meshes.h"
#include "engine/render/gl/terrain_chunks.h"
#include "engine/render/render_settings.h"
#include "engine/scene/object.h"
#include "engine/terrain/terrain.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/input/input.h"
#include "engine/ui/gui.h"
#include "engine/ui/joystick.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace engine::gl {

namespace {

// ---------------------------------------------------------------------------------------
// [shaders]
// Written in the GLSL ES 3.00 subset; only the first line differs between the two kinds of
// context.

constexpr const char* kDesktopHeader = "#version 330 core\n";
// GLSL ES gives fragment shaders no default precision for floats, so it is stated here. The
// version line has to come first in the source, which is why Compile puts the header before
// everything else.
constexpr const char* kEsHeader = "#version 300 es\nprecision highp float;\nprecision highp int;\n";

// Compile places this between the header and the body of lit fragment shaders. The normal is
// normalised here, as interpolation shortens it, but u_sunDir must arrive with unit length. Fog
// keeps exp(-density * distance) of the lit colour: a density of 0.008 over 100 units leaves
// exp(-0.8), about 45 percent.
constexpr const char* kLightingGlsl = R"(
uniform vec3 u_sunDir;
uniform vec3 u_sunColor;
uniform vec3 u_ambient;
uniform vec3 u_eye;
uniform vec4 u_fog;  // rgb colour, a density (0: no fog)
vec3 Shade(vec3 albedo, vec3 normal, vec3 world) {
    vec3 lit = albedo * (u_ambient + u_sunColor * max(dot(normalize(normal), u_sunDir), 0.0));
    if (u_fog.a > 0.0) {
        float f = exp(-u_fog.a * length(world - u_eye));
        lit = mix(u_fog.rgb, lit, f);
    }
    return lit;
}
)";

// Mixes up to eight layers by the weights in two textures and divides by their sum, so the weights
// need not add up to one: 0.5 and 0.25 make the first layer count two thirds. Without any weight
// the flat colour of layer 0 shows. The detail texture then tints the ground, red towards grass
// and the other three channels towards burnt grass, by at most 45 percent each.
constexpr const char* kTerrainFs = R"(
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
uniform sampler2D u_alpha0;
uniform sampler2D u_alpha1;
uniform sampler2D u_detail;
uniform vec4 u_layerColor[8];
uniform float u_textured[8];  // 1: the layer tiles its texture instead of its flat colour
uniform sampler2D u_layerTex0;
uniform sampler2D u_layerTex1;
uniform sampler2D u_layerTex2;
uniform sampler2D u_layerTex3;
uniform sampler2D u_layerTex4;
uniform sampler2D u_layerTex5;
uniform sampler2D u_layerTex6;
uniform sampler2D u_layerTex7;
uniform float u_tile;
uniform vec4 u_grass;
uniform vec4 u_burntGrass;
out vec4 o_color;
// Layers without weight here are skipped, so the texture is read with gradients taken
// outside that branch.
vec3 Layer(float w, int i, sampler2D t, vec2 uv, vec2 dx, vec2 dy) {
    if (w <= 0.0) return vec3(0.0);
    return w * (u_textured[i] > 0.5 ? textureGrad(t, uv, dx, dy).rgb : u_layerColor[i].rgb);
}
void main() {
    vec4 w0 = texture(u_alpha0, v_uv);
    vec4 w1 = texture(u_alpha1, v_uv);
    vec2 tuv = v_world.xz / u_tile;
    vec2 dx = dFdx(tuv), dy = dFdy(tuv);
    vec3 c = Layer(w0.r, 0, u_layerTex0, tuv, dx, dy) + Layer(w0.g, 1, u_layerTex1, tuv, dx, dy) +
             Layer(w0.b, 2, u_layerTex2, tuv, dx, dy) + Layer(w0.a, 3, u_layerTex3, tuv, dx, dy) +
             Layer(w1.r, 4, u_layerTex4, tuv, dx, dy) + Layer(w1.g, 5, u_layerTex5, tuv, dx, dy) +
             Layer(w1.b, 6, u_layerTex6, tuv, dx, dy) + Layer(w1.a, 7, u_layerTex7, tuv, dx, dy);
    float sum = dot(w0, vec4(1.0)) + dot(w1, vec4(1.0));
    c = sum > 0.001 ? c / sum : u_layerColor[0].rgb;
    vec4 d = texture(u_detail, v_uv);
    c = mix(c, u_grass.rgb, 0.45 * d.r);
    c = mix(c, u_burntGrass.rgb, 0.45 * clamp(d.g + d.b + d.a, 0.0, 1.0));
    o_color = vec4(Shade(c, v_normal, v_world), 1.0);
}
)";

// One vertex shader for the terrain and the meshes: the terrain's texture coordinates span its
// size (u_size), which meshes leave at 1.
constexpr const char* kMeshVs = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
uniform mat4 u_model;
uniform mat4 u_viewProj;
uniform vec3 u_size;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
void main() {
    vec4 world = u_model * vec4(a_position, 1.0);
    v_world = world.xyz;
    v_normal = mat3(u_model) * a_normal;
    v_uv = a_position.xz / u_size.xz;
    gl_Position = u_viewProj * world;
}
)";

constexpr const char* kMeshFs = R"(
in vec3 v_world;
in vec3 v_normal;
uniform vec4 u_color;
out vec4 o_color;
void main() { o_color = vec4(Shade(u_color.rgb, v_normal, v_world), u_color.a); }
)";

// Grass blades, one instance each (grass.h): a tapering strip of five corners bent sideways
// towards its tip.
constexpr const char* kGrassVs = R"(
layout(location = 0) in vec2 a_corner;  // x: -1 .. 1 across, y: 0 root .. 1 tip
layout(location = 1) in vec4 a_root;    // xyz: world position of the root, w: height
layout(location = 2) in vec4 a_look;    // x: facing (radians), y: lean, z: shade, w: prototype
uniform mat4 u_viewProj;
uniform vec4 u_grass;
uniform vec4 u_burntGrass;
out vec3 v_world;
out vec3 v_normal;
out vec3 v_albedo;
void main() {
    float h = a_corner.y;
    vec3 across = vec3(cos(a_look.x), 0.0, sin(a_look.x));
    vec3 side = vec3(-across.z, 0.0, across.x);
    vec3 p = a_root.xyz + across * (a_corner.x * 0.06 * (1.0 - h)) + vec3(0.0, h * a_root.w, 0.0) +
             side * (a_look.y * h * h * a_root.w);
    v_world = p;
    v_normal = normalize(vec3(0.0, 1.0, 0.0) + side * 0.4);
    vec3 base = a_look.w < 0.5 ? u_grass.rgb : u_burntGrass.rgb;
    v_albedo = base * a_look.z * mix(0.55, 1.2, h);
    gl_Position = u_viewProj * vec4(p, 1.0);
}
)";

constexpr const char* kGrassFs = R"(
in vec3 v_world;
in vec3 v_normal;
in vec3 v_albedo;
out vec4 o_color;
void main() { o_color = vec4(Shade(v_albedo, v_normal, v_world), 1.0); }
)";

// Particles as camera-facing squares of six vertices, or small ones as points of one vertex
// (u_point 1): a_corner.x then holds the size, and the point's side in pixels is what the
// square of that size would project to. Only points whose square lies wholly inside the view
// are drawn so, since a point is dropped whole once its centre leaves the view.
constexpr const char* kParticleVs = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_corner;
layout(location = 2) in vec4 a_color;
uniform mat4 u_viewProj;
uniform float u_focal;
out vec2 v_corner;
out vec4 v_color;
void main() {
    v_corner = a_corner;
    v_color = a_color;
    gl_Position = u_viewProj * vec4(a_position, 1.0);
    gl_PointSize = a_corner.x * u_focal / gl_Position.w;
}
)";

// Both forms measure the distance from the centre, 1 at the middle of an edge; gl_PointCoord runs
// from 0 to 1 and is stretched to -1..1 for that. Alpha is full up to 0.35 and gone at 1, so the
// corners of the square are discarded.
constexpr const char* kParticleFs = R"(
in vec2 v_corner;
in vec4 v_color;
uniform int u_point;
out vec4 o_color;
void main() {
    float r = length(u_point == 1 ? gl_PointCoord * 2.0 - 1.0 : v_corner);
    float a = v_color.a * (1.0 - smoothstep(0.35, 1.0, r));
    if (a <= 0.004) discard;
    o_color = vec4(v_color.rgb, a);
}
)";

// Maps canvas pixels to clip space: x = 480 on a canvas 1920 wide gives 0.25 * 2 - 1 = -0.5.
// u_screen is the canvas size, not the target's, so the UI stretches to fill a target of another
// size.
constexpr const char* kUiVs = R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = vec4(a_position / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// With coverage on, the colour comes from the vertex and the atlas only scales its alpha.
// Otherwise texture and vertex colour are multiplied, so a white texture gives a plain fill.
constexpr const char* kUiFs = R"(
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
uniform int u_coverage;  // 1: the texture is a font atlas (coverage in red)
out vec4 o_color;
void main() {
    vec4 t = texture(u_texture, v_uv);
    o_color = u_coverage == 1 ? vec4(v_color.rgb, v_color.a * t.r) : t * v_color;
}
)";

// z equal to w ends up at depth 1, the value the depth buffer is cleared to, so the sky passes
// only because Draw sets the depth test to GL_LEQUAL.
constexpr const char* kSkyVs = R"(
layout(location = 0) in vec2 a_position;
out float v_height;
void main() {
    v_height = a_position.y * 0.5 + 0.5;
    gl_Position = vec4(a_position, 1.0, 1.0);  // the far end: drawn where nothing else is
}
)";

constexpr const char* kSkyFs = R"(
in float v_height;
uniform vec3 u_horizon;
uniform vec3 u_zenith;
out vec4 o_color;
void main() { o_color = vec4(mix(u_horizon, u_zenith, clamp(v_height, 0.0, 1.0)), 1.0); }
)";

// ---------------------------------------------------------------------------------------
// Small matrix helpers (column-major, as GL reads them).

struct Mat4 {
    // Starts as all zeros, which Perspective relies on for the cells it does not set.
    std::array<float, 16> m{};
    static Mat4 Identity() {
        Mat4 r;
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
        return r;
    }
    // Columns lie one after another: row 0, column 3, the x translation, is m[12].
    float& operator()(int row, int col) { return m[size_t(col * 4 + row)]; }
    float operator()(int row, int col) const { return m[size_t(col * 4 + row)]; }
    // The product applies b first and a second, as in projection times view.
    friend Mat4 operator*(const Mat4& a, const Mat4& b) {
        Mat4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                float s = 0;
                for (int k = 0; k < 4; ++k) s += a(i, k) * b(k, j);
                r(i, j) = s;
            }
        return r;
    }
};

/// Placement of a unit shape: translate, turn, then scale along its own axes.
Mat4 Model(Vec3 position, Quat rotation, Vec3 scale) {
    // Each of the first three columns is a turned axis times the scale of that axis, so a scale of
    // 2 on x lengthens the shape along its own x, whichever way it is turned.
    Vec3 axes[3] = {rotation * Vec3{1, 0, 0}, rotation * Vec3{0, 1, 0}, rotation * Vec3{0, 0, 1}};
    float s[3] = {scale.x, scale.y, scale.z};
    Mat4 r = Mat4::Identity();
    for (int c = 0; c < 3; ++c) {
        r(0, c) = axes[c].x * s[c];
        r(1, c) = axes[c].y * s[c];
        r(2, c) = axes[c].z * s[c];
    }
    r(0, 3) = position.x;
    r(1, 3) = position.y;
    r(2, 3) = position.z;
    return r;
}

/// The world seen from eye along forward: GL's eye space looks down -z, so the forward axis
/// maps to -z (a mirror of the left-handed world axes, which is why no faces are culled).
Mat4 ViewMatrix(Vec3 eye, Quat rotation) {
    Vec3 right = rotation * Vec3{1, 0, 0}, up = rotation * Vec3{0, 1, 0}, forward = rotation * Vec3{0, 0, 1};
    Mat4 r = Mat4::Identity();
    const Vec3 rows[3] = {right, up, forward * -1.f};
    for (int i = 0; i < 3; ++i) {
        r(i, 0) = rows[i].x;
        r(i, 1) = rows[i].y;
        r(i, 2) = rows[i].z;
        // The eye's distance along each axis, negated, moves the eye to the origin of eye space.
        r(i, 3) = -Dot(rows[i], eye);
    }
    return r;
}

// fovDegrees is the full vertical angle; times pi / 360 it is half of it in radians, so 90 degrees
// gives f = 1. Points on the near plane land at depth -1 and those on the far plane at 1. The
// aspect must not be zero and the clip distances must differ, which Draw sees to before it calls.
Mat4 Perspective(float fovDegrees, float aspect, float nearClip, float farClip) {
    float f = 1.f / std::tan(fovDegrees * 3.14159265f / 360.f);
    Mat4 r;
    r(0, 0) = f / aspect;
    r(1, 1) = f;
    r(2, 2) = (farClip + nearClip) / (nearClip - farClip);
    r(2, 3) = 2 * farClip * nearClip / (nearClip - farClip);
    r(3, 2) = -1;
    return r;
}

uint32_t NameHash(const std::string& name) {
    // Trailing numbers and spaces are left out, so "House 0" and "House 7" share a colour.
    size_t end = name.size();
    while (end > 0 && (std::isdigit(static_cast<unsigned char>(name[end - 1])) || name[end - 1] == ' ')) --end;
    // An FNV-1a hash over what is left of the name, wrapping as unsigned numbers do. The same name
    // gives the same colour in every run, which std::hash does not promise. A name of digits alone
    // hashes like an empty one.
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < end; ++i) h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
    return h;
}

/// A muted colour per object name, so that kinds of objects tell apart without materials.
Color ObjectColor(const Object& o) {
    static const Color kColors[] = {{0.72f, 0.62f, 0.48f}, {0.35f, 0.27f, 0.18f}, {0.60f, 0.30f, 0.22f},
                                    {0.45f, 0.50f, 0.55f}, {0.25f, 0.42f, 0.22f}, {0.70f, 0.70f, 0.66f}};
    return kColors[NameHash(o.Name()) % (sizeof kColors / sizeof kColors[0])];
}

/// Largest particle drawn as a point, in pixels, where the implementation draws points so large.
constexpr float kMaxPointPixels = 60;

/// The alpha of every enabled panel group on the object and above it, multiplied.
float GroupAlpha(const Object& o) {
    // Groups multiply on the way up to the root: 0.5 on the object and 0.5 on its parent give
    // 0.25. Disabled groups count as 1.
    float alpha = 1;
    for (const Object* p = &o; p; p = p->Parent())
        for (size_t i = 0; i < p->ComponentCount(); ++i)
            if (auto* g = dynamic_cast<const CanvasGroup*>(p->ComponentAt(i)); g && g->Enabled()) alpha *= g->Alpha();
    return alpha;
}

/// A compass's strip: the game's `Compass` scrolls a raw image on its own object. The type is
/// named, not included: the renderer sits below the game.
bool IsCompassStrip(const Object& o) {
    for (size_t i = 0; i < o.ComponentCount(); ++i)
        if (o.ComponentAt(i)->TypeName() == "Compass") return true;
    return false;
}

// GL reads this layout directly: the pointers set in Init take the position, the texture
// coordinates and then the colour as four floats in a row.
struct UiVertex {
    float x, y, u, v;
    Color color;
};

// For a square, cx and cy are the corner, from -1 to 1. For a point, cx holds the size in world
// units and cy is not used. The offsets in Init depend on this order.
struct ParticleVertex {
    Vec3 position;
    float cx, cy;
    Color color;
};

// Reaches the shader as two vectors of four floats: root with height, then facing, lean, shade and
// prototype. Moving a field breaks the pointers DrawGrass sets.
struct GrassInstance {
    Vec3 root;
    float height;
    float facing, lean, shade, prototype;
};

}  // namespace

// -------------------------------------------------------------------------------------------
// [resources]

struct Renderer::Impl {
    // Refers to the Api held by the Renderer, which Init has loaded before it makes this object.
    Api& gl;
    explicit Impl(Api& api) : gl(api) {}

    struct Program {
        GLuint id = 0;
        // Locations by name, filled by U. A name the program lacks is kept too, as -1, which GL
        // ignores when a uniform is set.
        std::unordered_map<std::string, GLint> uniforms;
    };
    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        // Number of indices, not of triangles.
        GLsizei count = 0;
    };
    struct TerrainCache {
        GpuMesh mesh;
        TerrainChunks chunks;  ///< the mesh's chunks (their vertices and indices live on the GPU only)
        uint64_t revision = 0;  ///< the terrain's revision when last looked at
        int resolution = 0;
        Vec3 size;
        // The heights the mesh was built from. They are compared when the revision has moved, so
        // painting weights alone does not rebuild the mesh.
        std::vector<float> heights;
        Grid3<float> alpha;                  ///< last uploaded weights (sharing the terrain's rows)
        std::vector<Grid2<int32_t>> detail;  ///< last uploaded densities (the same)
        GLuint alphaTex[2] = {0, 0};
        GLuint detailTex = 0;
        bool seen = false;
        // Grass blades around the camera, placed again when the densities change or the
        // camera has moved a quarter of the radius.
        GLuint grassVbo = 0;
        GLsizei grassCount = 0;
        Vec3 grassCentre;
        // True at first and again after a detail upload; DrawGrass clears it once the blades are
        // placed.
        bool grassStale = true;
    };
    struct Texture {
        GLuint id = 0;
        int width = 0, height = 0;
    };

    Program terrain, mesh, particle, ui, sky, grass, grade;
    // Box, sphere, cylinder, in the order in which Init uploads them. Draw picks its collider
    // shapes by the same numbers, 0 for a box and 1 for a ball.
    GpuMesh shapes[3];
    GLuint grassVao = 0, grassCornerVbo = 0;
    std::map<std::string, Texture> layerTextures;  ///< by data file, mipmapped; id 0: unreadable
    struct ModelEntry {
        std::shared_ptr<const ModelMesh> model;  ///< held so the address is not reused
        GpuMesh mesh;
        bool seen = false;
    };
    std::map<const ModelMesh*, ModelEntry> models;
    GLuint skyVao = 0, skyVbo = 0;
    GLuint dynVao = 0, dynVbo = 0;   // particles
    GLuint uiVao = 0, uiVbo = 0;
    GLuint imguiVao = 0, imguiVbo = 0, imguiIbo = 0;
    std::unique_ptr<ImGuiPass> imgui;  ///< made on the first pass that draws something
    GLuint white = 0;
    GLuint disc = 0;        ///< a white disc with a soft edge (joysticks)
    GLuint picture = 0;     ///< the camera's picture, copied for the IR view's pass
    int pictureW = 0, pictureH = 0;
    std::map<const Terrain*, TerrainCache> terrains;
    std::map<std::string, Texture> images;  ///< by resolved path; id 0 when it could not be read
    std::map<int, Texture> fontAtlases;      ///< by pixel size
    Font font;
    // Set before the font is loaded, so a failed load is not repeated for each text.
    bool fontTried = false;
    GLuint fbo = 0, colorRb = 0, depthRb = 0;
    int fboWidth = 0, fboHeight = 0;

    // Per frame.
    Mat4 viewProj;
    float projectionScale = 1;  ///< 1 / tan(vertical fov / 2)
    Vec3 eye;
    Vec3 cameraRight{1, 0, 0}, cameraUp{0, 1, 0};
    float focalPixels = 1;  ///< target height / 2 / tan(vertical fov / 2)
    float maxPointPixels = 0;  ///< particles up to this size are drawn as points
    // The canvas size in pixels. The target may have another size, so UI positions use this one
    // and the viewport and scissor boxes the target's.
    int screenW = 1, screenH = 1;
    int targetW = 1, targetH = 1;
    // Quads waiting to be drawn. They share the texture and coverage mode in the two fields below;
    // Quad flushes the batch before it changes either.
    std::vector<UiVertex> uiQuads;
    GLuint uiTexture = 0;
    int uiCoverage = 0;

    // Asks GL once per program and name and answers from the map afterwards. The program must be
    // linked by then, since locations are fixed at linking.
    GLint U(Program& p, const char* name) {
        auto it = p.uniforms.find(name);
        if (it != p.uniforms.end()) return it->second;
        GLint loc = gl.GetUniformLocation(p.id, name);
        p.uniforms.emplace(name, loc);
        return loc;
    }

    // Compiles both stages and links them into p. On failure it returns false and error holds the
    // driver's log. The lighting text goes into the fragment stage alone, so a vertex shader
    // cannot call Shade.
    bool Compile(Program& p, bool gles, const char* vs, const char* fs, bool lighting, std::string& error) {
        auto stage = [&](GLenum kind, const char* body) -> GLuint {
            std::string src = gles ? kEsHeader : kDesktopHeader;
            if (lighting && kind == GL_FRAGMENT_SHADER) src += kLightingGlsl;
            src += body;
            GLuint s = gl.CreateShader(kind);
            const char* text = src.c_str();
            gl.ShaderSource(s, 1, &text, nullptr);
            gl.CompileShader(s);
            GLint ok = 0;
            gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
            if (!ok) {
                // Zeroed so that an empty log still reads as an empty string; a longer one is cut
                // to fit.
                char log[2048] = {};
                gl.GetShaderInfoLog(s, sizeof log, nullptr, log);
                error = std::string("shader does not compile: ") + log;
                gl.DeleteShader(s);
                return 0;
            }
            return s;
        };
        GLuint v = stage(GL_VERTEX_SHADER, vs);
        if (!v) return false;
        GLuint f = stage(GL_FRAGMENT_SHADER, fs);
        if (!f) {
            // The vertex stage has already compiled, so it is given back before leaving.
            gl.DeleteShader(v);
            return false;
        }
        p.id = gl.CreateProgram();
        gl.AttachShader(p.id, v);
        gl.AttachShader(p.id, f);
        gl.LinkProgram(p.id);
        // The shaders are still attached, so GL only marks them here and frees them together with
        // the program.
        gl.DeleteShader(v);
        gl.DeleteShader(f);
        GLint ok = 0;
        gl.GetProgramiv(p.id, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            gl.GetProgramInfoLog(p.id, sizeof log, nullptr, log);
            error = std::string("shaders do not link: ") + log;
            return false;
        }
        return true;
    }

    // The vertex array remembers the attribute pointers and the index buffer, so drawing later
    // takes just BindVertexArray and the count. The caller owns the three GL objects and gives
    // them back through Free.
    GpuMesh Upload(const Mesh& m) {
        GpuMesh g;
        gl.GenVertexArrays(1, &g.vao);
        gl.BindVertexArray(g.vao);
        gl.GenBuffers(1, &g.vbo);
        gl.BindBuffer(GL_ARRAY_BUFFER, g.vbo);
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.vertices.size() * sizeof(MeshVertex)), m.vertices.data(),
                      GL_STATIC_DRAW);
        gl.GenBuffers(1, &g.ibo);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * sizeof(uint32_t)), m.indices.data(),
                      GL_STATIC_DRAW);
        gl.EnableVertexAttribArray(0);
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
        gl.EnableVertexAttribArray(1);
        gl.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                               reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
        // Unbound so that an index buffer bound later by other code does not replace the one
        // stored in this vertex array.
        gl.BindVertexArray(0);
        g.count = GLsizei(m.indices.size());
        return g;
    }

    // Zero names are skipped and g is reset, so freeing a mesh twice, or one that was not
    // uploaded, does nothing. DrawTerrain relies on that the first time it builds a mesh.
    void Free(GpuMesh& g) {
        if (g.vao) gl.DeleteVertexArrays(1, &g.vao);
        if (g.vbo) gl.DeleteBuffers(1, &g.vbo);
        if (g.ibo) gl.DeleteBuffers(1, &g.ibo);
        g = {};
    }

    // Leaves the new texture bound to the active unit. LayerTexture needs that for its mipmaps,
    // and DrawTerrain has to load its textures before it binds any. GL_RED is stored with one
    // channel, any other format with four. The caller owns the name returned.
    GLuint MakeTexture(int w, int h, GLenum format, const void* pixels, bool repeat, bool linear = true) {
        GLuint t = 0;
        gl.GenTextures(1, &t);
        gl.BindTexture(GL_TEXTURE_2D, t);
        // Rows of a one-channel atlas can have any length, while GL by default expects each row to
        // start on a multiple of four bytes.
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        GLint internal = format == GL_RED ? GL_R8 : GL_RGBA8;
        gl.TexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
        GLint filter = linear ? GL_LINEAR : GL_NEAREST;
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        return t;
    }

    // A path is tried once: a file that cannot be read leaves id 0 in the map, and callers keep
    // the white texture then. References into a std::map stay valid when entries are added, so the
    // result may be held while other images load.
    const Texture& Image(const std::string& resolved) {
        auto [it, made] = images.try_emplace(resolved);
        if (!made) return it->second;
        int w = 0, h = 0, channels = 0;
        stbi_uc* pixels = stbi_load(resolved.c_str(), &w, &h, &channels, 4);
        // A picture more than 8192 pixels wide or high is treated like an unreadable one.
        if (pixels && w > 0 && h > 0 && w <= 8192 && h <= 8192) {
            it->second = {MakeTexture(w, h, GL_RGBA, pixels, true), w, h};
        }
        // Freeing a null pointer does nothing, so one call covers both outcomes.
        stbi_image_free(pixels);
        return it->second;
    }

    /// A terrain layer's texture, tiled and mipmapped (seen from afar it is its mean colour).
    GLuint LayerTexture(const std::string& relative) {
        auto [it, made] = layerTextures.try_emplace(relative);
        if (!made) return it->second.id;
        const std::string path = FindDataFile(relative);
        int w = 0, h = 0, channels = 0;
        // A file that was not found skips the load. The entry keeps id 0, and DrawTerrain then
        // shows the layer's flat colour.
        stbi_uc* pixels = path.empty() ? nullptr : stbi_load(path.c_str(), &w, &h, &channels, 4);
        if (pixels && w > 0 && h > 0 && w <= 4096 && h <= 4096) {
            GLuint t = MakeTexture(w, h, GL_RGBA, pixels, true);
            // Works on the texture that MakeTexture has left bound.
            gl.GenerateMipmap(GL_TEXTURE_2D);
            // Bilinear within the nearest level: on a software renderer blending two levels costs
            // about as much again, and noise textures show no seams between levels.
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
            it->second = {t, w, h};
        }
        stbi_image_free(pixels);
        return it->second.id;
    }

    // Uploads a model the first time it is met and marks it as seen, which keeps it through the
    // sweep at the end of DrawMeshes.
    const GpuMesh& ModelGpu(const std::shared_ptr<const ModelMesh>& model) {
        ModelEntry& e = models[model.get()];
        if (!e.mesh.vao) {
            e.model = model;
            e.mesh = Upload(MakeModelMesh(*model));
        }
        e.seen = true;
        return e.mesh;
    }

    /// Each MeshRenderer's model, else its built-in shape (the shapes are uploaded in the order of
    /// MeshShape), at its object's placement offset by its center and scaled by its size.
    void DrawMeshes(const std::vector<std::pair<Object*, MeshRenderer*>>& meshes) {
        // Marks are cleared first and set again by ModelGpu; what is still unmarked after the loop
        // was not drawn this frame.
        for (auto& [key, entry] : models) entry.seen = false;
        for (const auto& [o, mr] : meshes) {
            const auto& gpu = mr->Model().mesh ? ModelGpu(mr->Model().mesh) : shapes[int(mr->Shape())];
            const Vec3 scale = o->LossyScale(), size = mr->Size();
            // The center goes through the object's whole placement, while the sizes multiply axis
            // by axis: a size of 2 on an object scaled by 3 gives 6.
            const Mat4 model = Model(o->TransformPoint(mr->Center()), o->Rotation(),
                                     Vec3{size.x * scale.x, size.y * scale.y, size.z * scale.z});
            gl.UniformMatrix4fv(U(mesh, "u_model"), 1, GL_FALSE, model.m.data());
            const Color c = mr->GetColor();
            gl.Uniform4f(U(mesh, "u_color"), c.r, c.g, c.b, c.a);
            gl.BindVertexArray(gpu.vao);
            gl.DrawElements(GL_TRIANGLES, gpu.count, GL_UNSIGNED_INT, nullptr);
        }
        // Models no object shows any more leave the GPU.
        for (auto it = models.begin(); it != models.end();) {
            if (it->second.seen) {
                ++it;
                continue;
            }
            // The GL names live in the entry, so they are freed before it is erased. erase returns
            // the next entry, which keeps the loop valid.
            Free(it->second.mesh);
            it = models.erase(it);
        }
    }

    // Null when the font did not load or the size has no atlas; callers draw no text then. Atlases
    // are filed under the size the font reports, not the one asked for, and TextAt looks them up
    // by the same number.
    const FontSize* FontAt(int pixels) {
        if (!fontTried) {
            fontTried = true;
            std::string error;
            font.Load(kDefaultFontPath, error);
        }
        if (!font.Loaded()) return nullptr;
        const FontSize& s = font.Size(pixels);
        if (s.atlas.empty()) return nullptr;
        auto [it, made] = fontAtlases.try_emplace(s.pixels);
        if (made) it->second = {MakeTexture(s.atlasWidth, s.atlasHeight, GL_RED, s.atlas.data(), false), s.atlasWidth, s.atlasHeight};
        return &s;
    }

    // -----------------------------------------------------------------------------------
    // UI quads in canvas pixels (origin bottom-left), batched while the texture stays.

    void UiFlush() {
        // Uploads the waiting quads and draws them in one call, then empties the batch. It sets
        // neither blending nor the depth test, so Draw must have set those first. Code that draws
        // UI by another route has to call this before it does, or the waiting quads end up on top.
        if (uiQuads.empty()) return;
        gl.UseProgram(ui.id);
        gl.Uniform2f(U(ui, "u_screen"), float(screenW), float(screenH));
        gl.Uniform1i(U(ui, "u_texture"), 0);
        gl.Uniform1i(U(ui, "u_coverage"), uiCoverage);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, uiTexture);
        gl.BindVertexArray(uiVao);
        gl.BindBuffer(GL_ARRAY_BUFFER, uiVbo);
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(uiQuads.size() * sizeof(UiVertex)), uiQuads.data(), GL_STREAM_DRAW);
        gl.DrawArrays(GL_TRIANGLES, 0, GLsizei(uiQuads.size()));
        uiQuads.clear();
    }

    /// A rectangle from (x0, y0) to (x1, y1) with texture coordinates (u0, v0) at the first
    /// corner and (u1, v1) at the second.
    void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Color c,
              GLuint texture, int coverage) {
        // Invisible quads are dropped before the texture check, so they cannot split a batch.
        if (c.a <= 0) return;
        // What waits is drawn before the texture or mode changes, which keeps later quads on top
        // of earlier ones.
        if (texture != uiTexture || coverage != uiCoverage) {
            UiFlush();
            uiTexture = texture;
            uiCoverage = coverage;
        }
        // The corners run round the rectangle and the two triangles share the diagonal from a to
        // d.
        UiVertex a{x0, y0, u0, v0, c}, b{x1, y0, u1, v0, c}, d{x1, y1, u1, v1, c}, e{x0, y1, u0, v1, c};
        uiQuads.insert(uiQuads.end(), {a, b, d, a, d, e});
    }

    // White times a colour is that colour, so plain fills use the same shader as images and stay
    // in one batch with each other.
    void Fill(float x0, float y0, float x1, float y1, Color c) { Quad(x0, y0, x1, y1, 0, 0, 1, 1, c, white, 0); }

    /// Text from the top-left corner (left, top) of its box, line by line, cut at the box's
    /// bottom edge when one is given.
    void TextAt(const std::string& text, int pixels, float left, float top, Color c, float bottom = -1e30f) {
        const FontSize* fs = FontAt(pixels);
        if (!fs) return;
        // FontAt has just made sure that this entry exists.
        GLuint tex = fontAtlases[fs->pixels].id;
        // Glyphs hang on a baseline, which lies one ascent below the top of the line.
        float baseline = top - fs->ascent;
        float pen = left;
        for (size_t pos = 0; pos < text.size();) {
            uint32_t cp = NextCodePoint(text, pos);
            if (cp == '\n') {
                baseline -= fs->lineHeight;
                pen = left;
                continue;
            }
            // Checks the baseline, not the glyph's box, so the tail of a letter may still reach
            // below the edge. The default is so far down that nothing is cut.
            if (baseline < bottom) break;
            auto it = fs->chars.find(cp);
            // A character the font lacks is shown as a question mark; if that is missing too, it
            // is skipped and takes no room.
            if (it == fs->chars.end()) it = fs->chars.find('?');
            if (it == fs->chars.end()) continue;
            const GlyphQuad& q = it->second.quad;
            // Glyph boxes are y-down from the baseline; the canvas is y-up.
            Quad(pen + q.x0, baseline - q.y1, pen + q.x1, baseline - q.y0, q.u0, q.v1, q.u1, q.v0, c, tex, 1);
            pen += it->second.advance;
        }
    }

    /// Images on objects without a rectangle, as bars standing in the world (hud.h).
    void WorldBars(World& world);
    /// Draws the bound framebuffer's picture back through the IR view's grading.
    void GradePicture(const GradeUniforms& grade, int width, int height);

    /// Composite shapes (hud.h): quads in order, then the labels that fit their clip boxes.
    void Emit(const HudShapes& shapes) {
        for (const HudQuad& q : shapes.quads) {
            if (q.disc) Quad(q.x0, q.y0, q.x1, q.y1, 0, 0, 1, 1, q.color, disc, 0);
            else Fill(q.x0, q.y0, q.x1, q.y1, q.color);
        }
        // Labels follow all of the quads, so no shape of the same set covers a text.
        for (const HudLabel& l : shapes.labels) {
            const FontSize* fs = FontAt(l.pixels);
            if (!fs) return;
            const float w = font.LineWidth(*fs, l.text), left = l.centreX - w * 0.5f;
            // A label that sticks out at the left, right or top is left out whole instead of being
            // cut, with half a pixel of play at the top. The lower edge is passed on to TextAt,
            // which stops there.
            if (left < l.clip.x || left + w > l.clip.XMax() || l.top > l.clip.YMax() + 0.5f) continue;
            TextAt(l.text, l.pixels, left, l.top, l.color, l.clip.y);
        }
    }
};

// -------------------------------------------------------------------------------------------

Renderer::Renderer() = default;

// m is null until Init has loaded the API, hence the check. The GL context still has to be current
// here when an offscreen target was made.
Renderer::~Renderer() {
    if (m && m->fbo) {
        m_gl.DeleteFramebuffers(1, &m->fbo);
        m_gl.DeleteRenderbuffers(1, &m->colorRb);
        m_gl.DeleteRenderbuffers(1, &m->depthRb);
    }
}

// Returns false with error filled at the first step that fails. Each vertex array below is bound
// first, then its buffer, then the pointers are set: a pointer records the buffer bound at that
// moment, so another order would tie it to the wrong one.
bool Renderer::Init(GetProcAddress get, bool gles, std::string& error) {
    if (!m_gl.Load(get, error)) return false;
    m_gles = gles;
    m = std::make_unique<Impl>(m_gl);
    Impl& s = *m;
    // The chain stops at the first program that fails, so error speaks of that one.
    if (!s.Compile(s.terrain, gles, kMeshVs, kTerrainFs, true, error) ||
        !s.Compile(s.mesh, gles, kMeshVs, kMeshFs, true, error) ||
        !s.Compile(s.particle, gles, kParticleVs, kParticleFs, false, error) ||
        !s.Compile(s.ui, gles, kUiVs, kUiFs, false, error) || !s.Compile(s.sky, gles, kSkyVs, kSkyFs, false, error) ||
        !s.Compile(s.grass, gles, kGrassVs, kGrassFs, true, error) ||
        !s.Compile(s.grade, gles, kGradeVs, kGradeFs, false, error))
        return false;
    s.shapes[0] = s.Upload(MakeBuiltinMesh(BuiltinMesh::Box));
    s.shapes[1] = s.Upload(MakeBuiltinMesh(BuiltinMesh::Sphere));
    s.shapes[2] = s.Upload(MakeBuiltinMesh(BuiltinMesh::Cylinder));

    // Two triangles over the whole of clip space. GradePicture draws with them as well.
    const float sky[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    m_gl.GenVertexArrays(1, &s.skyVao);
    m_gl.BindVertexArray(s.skyVao);
    m_gl.GenBuffers(1, &s.skyVbo);
    m_gl.BindBuffer(GL_ARRAY_BUFFER, s.skyVbo);
    m_gl.BufferData(GL_ARRAY_BUFFER, sizeof sky, sky, GL_STATIC_DRAW);
    m_gl.EnableVertexAttribArray(0);
    m_gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);

    // The buffer has no contents yet. Draw refills it for each batch, and the pointers stay valid
    // because they refer to the buffer's name, not to its storage.
    m_gl.GenVertexArrays(1, &s.dynVao);
    m_gl.BindVertexArray(s.dynVao);
    m_gl.GenBuffers(1, &s.dynVbo);
    m_gl.BindBuffer(GL_ARRAY_BUFFER, s.dynVbo);
    m_gl.EnableVertexAttribArray(0);
    m_gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), nullptr);
    m_gl.EnableVertexAttribArray(1);
    m_gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                             reinterpret_cast<const void*>(offsetof(ParticleVertex, cx)));
    m_gl.EnableVertexAttribArray(2);
    m_gl.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                             reinterpret_cast<const void*>(offsetof(ParticleVertex, color)));

    // Grass: the blade's corners per vertex, its instance attributes per blade (their buffer
    // is each terrain's, bound at draw time).
    const float corners[] = {-1, 0, 1, 0, -1, 0.5f, 1, 0.5f, 0, 1};
    // The corners form a strip: a pair at the root, a pair halfway up and the tip, three triangles
    // a blade. Attributes 1 and 2 are switched on here but get their pointers in DrawGrass.
    m_gl.GenVertexArrays(1, &s.grassVao);
    m_gl.BindVertexArray(s.grassVao);
    m_gl.GenBuffers(1, &s.grassCornerVbo);
    m_gl.BindBuffer(GL_ARRAY_BUFFER, s.grassCornerVbo);
    m_gl.BufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    m_gl.EnableVertexAttribArray(0);
    m_gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    m_gl.EnableVertexAttribArray(1);
    // A divisor of 1 moves the attribute on once per blade instead of once per vertex.
    m_gl.VertexAttribDivisor(1, 1);
    m_gl.EnableVertexAttribArray(2);
    m_gl.VertexAttribDivisor(2, 1);
    m_gl.GenVertexArrays(1, &s.imguiVao);
    m_gl.BindVertexArray(s.imguiVao);
    m_gl.GenBuffers(1, &s.imguiVbo);
    m_gl.GenBuffers(1, &s.imguiIbo);
    m_gl.BindBuffer(GL_ARRAY_BUFFER, s.imguiVbo);
    // The index buffer's binding is stored in the vertex array, so DrawGui can refill that buffer
    // after binding imguiVao alone.
    m_gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.imguiIbo);
    m_gl.EnableVertexAttribArray(0);
    m_gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(GuiMesh::Vertex), nullptr);
    m_gl.EnableVertexAttribArray(1);
    m_gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(GuiMesh::Vertex),
                             reinterpret_cast<const void*>(offsetof(GuiMesh::Vertex, u)));
    m_gl.EnableVertexAttribArray(2);
    // Normalised bytes: 255 reaches the shader as 1.0. They are read in memory order, so red comes
    // first where the lowest byte is stored first.
    m_gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GuiMesh::Vertex),
                             reinterpret_cast<const void*>(offsetof(GuiMesh::Vertex, rgba)));

    m_gl.GenVertexArrays(1, &s.uiVao);
    m_gl.BindVertexArray(s.uiVao);
    m_gl.GenBuffers(1, &s.uiVbo);
    m_gl.BindBuffer(GL_ARRAY_BUFFER, s.uiVbo);
    m_gl.EnableVertexAttribArray(0);
    m_gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), nullptr);
    m_gl.EnableVertexAttribArray(1);
    m_gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                             reinterpret_cast<const void*>(offsetof(UiVertex, u)));
    m_gl.EnableVertexAttribArray(2);
    m_gl.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                             reinterpret_cast<const void*>(offsetof(UiVertex, color)));
    m_gl.BindVertexArray(0);

    // Starts at 1, which stays in force if the query writes nothing. A small limit here sends
    // larger particles to the squares instead.
    GLfloat pointSizes[2] = {1, 1};
    m_gl.GetFloatv(GL_ALIASED_POINT_SIZE_RANGE, pointSizes);
    s.maxPointPixels = std::min(kMaxPointPixels, pointSizes[1]);
    const uint8_t whitePixel[4] = {255, 255, 255, 255};
    s.white = s.MakeTexture(1, 1, GL_RGBA, whitePixel, true);
    const std::vector<uint8_t> disc = DiscPixels(kDiscSide);
    s.disc = s.MakeTexture(kDiscSide, kDiscSide, GL_RGBA, disc.data(), false);
    // The setup calls above are not checked one by one; an error raised by one of them shows up
    // here.
    if (GLenum e = m_gl.GetError(); e != GL_NO_ERROR) {
        error = "OpenGL error " + std::to_string(e) + " while setting up the renderer";
        return false;
    }
    return true;
}

// GL may answer null, for instance without a current context, and a question mark is shown then.
// The version text of OpenGL ES names itself, so only the desktop one gets a prefix.
std::string Renderer::Description() const {
    auto str = [&](GLenum what) {
        const GLubyte* t = m_gl.GetString ? m_gl.GetString(what) : nullptr;
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string("?");
    };
    return (m_gles ? "" : "OpenGL ") + str(GL_VERSION) + " on " + str(GL_RENDERER);
}

// Takes the world's own frame time: with a deltaTime of 0 the particles stand still.
void Renderer::Update(World& world) { m_particles.Update(world, world.GetTime().deltaTime); }

// Makes the storage anew when the size differs from the last one, and otherwise just binds it. The
// framebuffer stays bound, so a following Draw and ReadPixels use it. Init must have run.
bool Renderer::BindOffscreen(int width, int height, std::string& error) {
    Impl& s = *m;
    if (!s.fbo || s.fboWidth != width || s.fboHeight != height) {
        if (!s.fbo) {
            m_gl.GenFramebuffers(1, &s.fbo);
            m_gl.GenRenderbuffers(1, &s.colorRb);
            m_gl.GenRenderbuffers(1, &s.depthRb);
        }
        m_gl.BindRenderbuffer(GL_RENDERBUFFER, s.colorRb);
        m_gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        m_gl.BindRenderbuffer(GL_RENDERBUFFER, s.depthRb);
        m_gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        m_gl.BindFramebuffer(GL_FRAMEBUFFER, s.fbo);
        m_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.colorRb);
        m_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s.depthRb);
        s.fboWidth = width;
        s.fboHeight = height;
    }
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, s.fbo);
    // Checked even when the size is unchanged, so a target that could not be completed keeps
    // reporting failure instead of passing the second time.
    if (m_gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = "cannot make an offscreen framebuffer of " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    return true;
}

void Renderer::Finish() { m_gl.Finish(); }

// Framebuffer 0 is the one the window system provides.
void Renderer::BindWindow() { m_gl.BindFramebuffer(GL_FRAMEBUFFER, 0); }

// Reads from whichever framebuffer is bound and returns the rows top first. GL finishes the
// drawing before it hands over the pixels, so this call can wait.
void Renderer::ReadPixels(int width, int height, std::vector<uint8_t>& rgba) {
    rgba.assign(size_t(width) * size_t(height) * 4, 0);
    m_gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    m_gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL's rows run bottom to top; image files run top to bottom.
    const size_t row = size_t(width) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from both ends towards the middle: a height of 5 swaps 0 with 4 and 1 with 3, and
    // row 2 stays where it is.
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = rgba.data() + size_t(y) * row;
        uint8_t* b = rgba.data() + size_t(height - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}

// -------------------------------------------------------------------------------------------
// [scene]

namespace {

// The name decides, and the asset's path only when the name is empty. Letters go to tolower as
// unsigned char, because a negative value is undefined there.
bool IsNightSky(const MaterialRef& sky) {
    std::string name = sky.name.empty() ? sky.asset.path : sky.name;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return name.find("night") != std::string::npos;
}

void SetColor4(Api& gl, GLint loc, Color c) { gl.Uniform4f(loc, c.r, c.g, c.b, c.a); }

/// Desktop OpenGL's switch for sizes written by the vertex shader (not in the GLES headers).
constexpr GLenum kProgramPointSize = 0x8642;
}  // namespace

// Draws into whichever framebuffer is bound. The order matters: opaque things write depth, the sky
// fills what they leave free, particles blend over both, grading takes the finished picture, and
// the UI goes on last. GL state is left as the last step set it.
void Renderer::Draw(World& world, int width, int height) {
    Impl& s = *m;
    Api& gl = m_gl;
    // A size of zero would make the aspect ratio below meaningless.
    width = std::max(width, 1);
    height = std::max(height, 1);
    s.screenW = std::max(engine::Input(world).ScreenWidth(), 1);
    s.screenH = std::max(engine::Input(world).ScreenHeight(), 1);
    gl.Viewport(0, 0, width, height);
    s.targetW = width;
    s.targetH = height;

    const RenderSettings& rs = engine::Render(world);
    const bool night = IsNightSky(rs.Skybox());
    const Color horizon = night ? Color{0.10f, 0.12f, 0.20f} : Color{0.72f, 0.80f, 0.88f};
    const Color zenith = night ? Color{0.01f, 0.02f, 0.06f} : Color{0.30f, 0.48f, 0.78f};
    const Vec3 sunDir = Vec3{0.45f, 0.8f, 0.35f}.Normalized();
    const Color sun = night ? Color{0.25f, 0.28f, 0.40f} : Color{0.95f, 0.90f, 0.80f};
    const Color ambient = night ? Color{0.10f, 0.11f, 0.16f} : Color{0.38f, 0.40f, 0.45f};
    const float fogDensity = rs.Fog() ? 0.008f : 0.f;

    // GL keeps its state between frames and the last one ended with blending on. The scissor test
    // must be off and depth writes on before the clear, or it would miss part of the picture or
    // leave the old depth.
    gl.Disable(GL_BLEND);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_SCISSOR_TEST);
    gl.DepthMask(GL_TRUE);
    // The horizon's colour is also the fog's, so distant ground fades into the lower edge of the
    // sky.
    gl.ClearColor(horizon.r, horizon.g, horizon.b, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The camera: the scene's main one, else a view over the terrain from its south-west.
    Terrain* active = Terrain::Active(world);
    const ColorGrading* grading = nullptr;
    float fov = 60, nearClip = 0.3f, farClip = 1000;
    Quat rotation = Quat::Identity();
    // A view that has been set takes the place of the scene's camera, with the default clip
    // distances and without colour grading.
    if (m_view) {
        s.eye = m_view->position;
        rotation = Quat::FromEuler(m_view->eulerDegrees);
        fov = m_view->fieldOfView;
    } else if (Camera* cam = Camera::Main(world)) {
        s.eye = cam->GetObject().Position();
        rotation = cam->GetObject().Rotation();
        fov = cam->FieldOfView();
        nearClip = cam->NearClip();
        farClip = cam->FarClip();
        grading = cam->GetObject().GetComponent<ColorGrading>();
        if (grading && !grading->Enabled()) grading = nullptr;
    } else if (active) {
        Vec3 size = active->Size(), corner = active->Position();
        Vec3 centre = corner + Vec3{size.x * 0.5f, 0, size.z * 0.5f};
        // For a terrain of 1000 x 1000 at the origin the eye stands at (-100, 450, -100) and looks
        // at (500, 0, 500).
        s.eye = corner + Vec3{-size.x * 0.1f, size.x * 0.45f, -size.z * 0.1f};
        rotation = Quat::LookRotation(centre - s.eye);
    } else {
        s.eye = {0, 10, -20};
        rotation = Quat::LookRotation(Vec3{0, -10, 20});
    }
    // Written as negated conditions so that NaN fails them too and is replaced like any other
    // value out of range.
    if (!(fov > 1 && fov < 179)) fov = 60;
    if (!(nearClip > 0)) nearClip = 0.01f;
    if (!(farClip > nearClip)) farClip = nearClip + 1000;
    s.viewProj = Perspective(fov, float(width) / float(height), nearClip, farClip) * ViewMatrix(s.eye, rotation);
    // The pixels that one unit covers at a distance of one: a height of 1080 with a field of view
    // of 60 degrees gives 540 / tan(30), about 935.
    s.focalPixels = float(height) * 0.5f / std::tan(fov * 3.14159265f / 360.f);
    s.cameraRight = rotation * Vec3{1, 0, 0};
    s.cameraUp = rotation * Vec3{0, 1, 0};
    s.projectionScale = 1.f / std::tan(fov * 3.14159265f / 360.f);

    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    // Leaves p in use, so the uniforms that DrawGrass, DrawTerrain and DrawMeshes set afterwards
    // reach the right program. It has to be called again whenever the program changes.
    auto setLighting = [&](Impl::Program& p) {
        gl.UseProgram(p.id);
        gl.UniformMatrix4fv(s.U(p, "u_viewProj"), 1, GL_FALSE, s.viewProj.m.data());
        gl.Uniform3f(s.U(p, "u_sunDir"), sunDir.x, sunDir.y, sunDir.z);
        gl.Uniform3f(s.U(p, "u_sunColor"), sun.r, sun.g, sun.b);
        gl.Uniform3f(s.U(p, "u_ambient"), ambient.r, ambient.g, ambient.b);
        gl.Uniform3f(s.U(p, "u_eye"), s.eye.x, s.eye.y, s.eye.z);
        gl.Uniform4f(s.U(p, "u_fog"), horizon.r, horizon.g, horizon.b, fogDensity);
    };

    // Terrains.
    std::vector<Terrain*> terrains;
    // One walk over the world fills the three lists. A component goes into one of them at most;
    // triggers are left out, and so are terrain colliders, whose ground is drawn from the terrain
    // itself.
    std::vector<std::pair<Object*, Collider*>> shapes;
    std::vector<std::pair<Object*, MeshRenderer*>> meshes;
    world.ForEachObject([&](Object& o) {
        if (!o.ActiveInHierarchy()) return;
        for (size_t i = 0; i < o.ComponentCount(); ++i) {
            Component* c = o.ComponentAt(i);
            if (!c->Enabled()) continue;
            if (auto* t = dynamic_cast<Terrain*>(c)) terrains.push_back(t);
            else if (auto* mr = dynamic_cast<MeshRenderer*>(c)) meshes.emplace_back(&o, mr);
            else if (auto* col = dynamic_cast<Collider*>(c); col && !col->IsTrigger() && col->Shape() != ColliderShape::Terrain)
                shapes.emplace_back(&o, col);
        }
    });
    // DrawTerrain sets the mark again. Terrains without it are freed below, including those that
    // were merely switched off; they are built again when they return.
    for (auto& [t, cache] : s.terrains) cache.seen = false;
    // Grass before the ground it stands on: the ground's costlier fragments behind blades
    // then fail the depth test. Its densities are the ones the terrain last uploaded.
    setLighting(s.grass);
    for (Terrain* t : terrains) DrawGrass(*t);
    setLighting(s.terrain);
    for (Terrain* t : terrains) DrawTerrain(*t);
    for (auto it = s.terrains.begin(); it != s.terrains.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        // The cache goes by address, and a later terrain could be given the same one, so entries
        // not drawn this frame are removed with their GL objects.
        s.Free(it->second.mesh);
        gl.DeleteTextures(2, it->second.alphaTex);
        gl.DeleteTextures(1, &it->second.detailTex);
        if (it->second.grassVbo) gl.DeleteBuffers(1, &it->second.grassVbo);
        it = s.terrains.erase(it);
    }

    // Objects: their meshes; an object without one as the shapes of its colliders.
    setLighting(s.mesh);
    // The vertex shader shared with the terrain divides by u_size, and a uniform that was not set
    // is zero.
    gl.Uniform3f(s.U(s.mesh, "u_size"), 1, 1, 1);
    s.DrawMeshes(meshes);
    // One enabled mesh renderer on an object is enough to drop all of its collider shapes.
    std::erase_if(shapes, [&](const auto& shape) {
        return std::any_of(meshes.begin(), meshes.end(), [&](const auto& m) { return m.first == shape.first; });
    });
    for (auto& [o, col] : shapes) {
        Vec3 scale = o->LossyScale();
        Mat4 model;
        int shape = 0;
        if (auto* box = dynamic_cast<BoxCollider*>(col)) {
            Vec3 size = box->Size();
            // Mirrored objects have a negative scale; the absolute value keeps the box's size
            // positive.
            model = Model(o->TransformPoint(box->Center()), o->Rotation(),
                          Vec3{size.x * std::fabs(scale.x), size.y * std::fabs(scale.y), size.z * std::fabs(scale.z)});
        } else if (auto* ball = dynamic_cast<SphereCollider*>(col)) {
            // A ball stays round under uneven scale by taking the largest axis: a radius of 0.5
            // scaled by (1, 3, 2) gives a diameter of 3. The unit sphere has diameter 1, so d is
            // its scale directly.
            float d = 2 * ball->Radius() * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
            model = Model(o->TransformPoint(ball->Center()), o->Rotation(), Vec3{d, d, d});
            shape = 1;
        } else {
            // Colliders of other kinds have no shape here and are not drawn.
            continue;
        }
        gl.UniformMatrix4fv(s.U(s.mesh, "u_model"), 1, GL_FALSE, model.m.data());
        SetColor4(gl, s.U(s.mesh, "u_color"), ObjectColor(*o));
        gl.BindVertexArray(s.shapes[shape].vao);
        gl.DrawElements(GL_TRIANGLES, s.shapes[shape].count, GL_UNSIGNED_INT, nullptr);
    }

    // The sky after everything opaque, at the far end of the depth range, so that only the
    // pixels nothing covers are shaded.
    gl.DepthMask(GL_FALSE);
    gl.UseProgram(s.sky.id);
    gl.Uniform3f(s.U(s.sky, "u_horizon"), horizon.r, horizon.g, horizon.b);
    gl.Uniform3f(s.U(s.sky, "u_zenith"), zenith.r, zenith.g, zenith.b);
    gl.BindVertexArray(s.skyVao);
    gl.DrawArrays(GL_TRIANGLES, 0, 6);
    gl.DepthMask(GL_TRUE);

    // Particles: camera-facing squares, blended, not writing depth.
    std::vector<ParticleField::Sprite> sprites;
    m_particles.Collect(sprites);
    if (!sprites.empty()) {
        // Far, small particles wholly inside the view as points; the rest (near, large or at
        // the view's edges) as squares of six vertices, drawn after them.
        std::vector<ParticleVertex> points, quads;
        points.reserve(sprites.size());
        const std::array<float, 16>& vp = s.viewProj.m;
        for (const auto& p : sprites) {
            // The fourth row of the matrix, at 3, 7, 11 and 15 in column order. It gives the
            // distance along the view direction, negative behind the eye.
            const float w = vp[3] * p.position.x + vp[7] * p.position.y + vp[11] * p.position.z + vp[15];
            // Keeps particles behind the eye or very close to it away from the divisions below;
            // they are drawn as squares.
            if (w > p.size) {
                // A particle one unit across at a distance of 20, with 935 focal pixels, covers
                // about 47 pixels.
                const float pixels = p.size * s.focalPixels / w;
                const float x = (vp[0] * p.position.x + vp[4] * p.position.y + vp[8] * p.position.z + vp[12]) / w;
                const float y = (vp[1] * p.position.x + vp[5] * p.position.y + vp[9] * p.position.z + vp[13]) / w;
                // The view is 2 wide in these coordinates, so half of the particle's side is
                // pixels / width: 48 pixels on 1920 take 0.025. The sum stays below 1 only if the
                // whole square lies inside.
                if (pixels <= s.maxPointPixels && std::fabs(x) + pixels / float(width) < 1 &&
                    std::fabs(y) + pixels / float(height) < 1) {
                    points.push_back({p.position, p.size, 0, p.color});
                    continue;
                }
            }
            // Half a side along the camera's own axes, so the square faces the viewer from any
            // angle.
            Vec3 r = s.cameraRight * (p.size * 0.5f), u = s.cameraUp * (p.size * 0.5f);
            ParticleVertex a{p.position - r - u, -1, -1, p.color}, b{p.position + r - u, 1, -1, p.color},
                c{p.position + r + u, 1, 1, p.color}, d{p.position - r + u, -1, 1, p.color};
            quads.insert(quads.end(), {a, b, c, a, c, d});
        }
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Particles still test against the scene's depth, but they must not write it, or a near
        // one would cut a hole into those drawn after it.
        gl.DepthMask(GL_FALSE);
        gl.BindVertexArray(s.dynVao);
        gl.BindBuffer(GL_ARRAY_BUFFER, s.dynVbo);
        gl.UseProgram(s.particle.id);
        gl.UniformMatrix4fv(s.U(s.particle, "u_viewProj"), 1, GL_FALSE, s.viewProj.m.data());
        gl.Uniform1f(s.U(s.particle, "u_focal"), s.focalPixels);
        if (!m_gles) gl.Enable(kProgramPointSize);  // always on in OpenGL ES
        // Both batches go through one buffer, which is refilled before each draw. The shader reads
        // a_corner differently for points, so u_point has to change with the batch.
        for (const auto* batch : {&points, &quads}) {
            if (batch->empty()) continue;
            gl.Uniform1i(s.U(s.particle, "u_point"), batch == &points ? 1 : 0);
            gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(batch->size() * sizeof(ParticleVertex)), batch->data(), GL_STREAM_DRAW);
            gl.DrawArrays(batch == &points ? GL_POINTS : GL_TRIANGLES, 0, GLsizei(batch->size()));
        }
        gl.DepthMask(GL_TRUE);
    }

    gl.Disable(GL_DEPTH_TEST);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Comes before the world bars and the UI, so these keep their own colours.
    if (grading) s.GradePicture(GradeUniformsOf(*grading), width, height);
    s.WorldBars(world);
    DrawCanvas(world);
    DrawGui(world);
    // The canvas may have left quads waiting; if DrawGui had something to draw, it has flushed
    // them already.
    s.UiFlush();
    gl.BindVertexArray(0);
}

// Expects the terrain program in use with its lighting set. It first brings the mesh, the weights
// and the densities on the GPU up to date, each one on its own, then sets the uniforms and draws
// the index ranges in view.
void Renderer::DrawTerrain(Terrain& t) {
    Impl& s = *m;
    Api& gl = m_gl;
    Impl::TerrainCache& cache = s.terrains[&t];
    cache.seen = true;
    // Nothing of the terrain changed since the last frame: skip comparing its maps.
    const bool changed = cache.revision != t.Revision();
    cache.revision = t.Revision();
    const TerrainHeights& h = t.Heights();
    // The revision does not tell what changed, so size, resolution and heights are compared before
    // the costly rebuild. An edit of the weights alone leaves the mesh as it is.
    if (changed && (!cache.mesh.vao || cache.resolution != h.resolution || !(cache.size == t.Size()) || cache.heights != h.Values())) {
        s.Free(cache.mesh);
        cache.chunks = MakeTerrainChunks(t, kMaxTerrainSide);
        cache.mesh = s.Upload(cache.chunks.mesh);
        cache.chunks.mesh = {};
        cache.resolution = h.resolution;
        cache.size = t.Size();
        cache.heights = h.Values();
    }
    // Weights: layers 0-3 in the first texture, 4-7 in the second, 0..1 as 0..255.
    const Grid3<float>& a = t.Alphamap();
    const int aw = a.Size1(), ah = a.Size0(), layers = a.Size2();
    // Comparing with the rows last uploaded costs a pointer a band while the map is unchanged.
    if (!cache.alphaTex[0] || (changed && !(a == cache.alpha))) {
        // One array with the layers of a texel side by side: layer l of texel i is at i * layers +
        // l.
        const std::vector<float> flat = a.Flat();
        for (int k = 0; k < 2; ++k) {
            std::vector<uint8_t> px(size_t(aw) * size_t(ah) * 4, 0);
            for (size_t i = 0; i < size_t(aw) * size_t(ah); ++i)
                for (int c = 0; c < 4; ++c) {
                    // Texture 1, channel 2 is layer 6. Channels beyond the last layer stay 0 and
                    // so have no weight in the shader.
                    int layer = k * 4 + c;
                    if (layer >= layers) break;
                    float w = std::clamp(flat[i * size_t(layers) + size_t(layer)], 0.f, 1.f);
                    px[i * 4 + size_t(c)] = uint8_t(std::lround(w * 255.f));
                }
            // Replaced instead of refilled, since the map may have another size now. On the first
            // visit there is nothing to delete yet.
            if (cache.alphaTex[k]) gl.DeleteTextures(1, &cache.alphaTex[k]);
            cache.alphaTex[k] = s.MakeTexture(aw, ah, GL_RGBA, px.data(), false);
        }
        cache.alpha = a;
    }
    // Grass densities: prototypes 0-3 in the four channels, scaled by the densest texel.
    const TerrainDetail& d = t.Detail();
    if (!cache.detailTex || (changed && d.layers != cache.detail)) {
        // Here the layers follow one another whole, so texel i of layer l is at l * width * height
        // + i, unlike in the weights above.
        std::vector<int32_t> dense;
        for (const auto& layer : d.layers) {
            const std::vector<int32_t> values = layer.Flat();
            dense.insert(dense.end(), values.begin(), values.end());
        }
        // Starts at 1, so a map without any grass does not divide by zero. With a densest texel of
        // 8, a value of 2 becomes 2 * 255 / 8 = 63.
        int32_t most = 1;
        for (int32_t v : dense) most = std::max(most, v);
        std::vector<uint8_t> px(size_t(d.width) * size_t(d.height) * 4, 0);
        // A texture has four channels, so later layers are not uploaded, though they do count
        // towards the densest value.
        for (size_t l = 0; l < std::min<size_t>(d.layers.size(), 4); ++l)
            for (size_t i = 0; i < size_t(d.width) * size_t(d.height); ++i)
                px[i * 4 + l] = uint8_t(std::clamp(dense[l * size_t(d.width) * size_t(d.height) + i], 0, most) * 255 / most);
        if (cache.detailTex) gl.DeleteTextures(1, &cache.detailTex);
        cache.detailTex = s.MakeTexture(d.width, d.height, GL_RGBA, px.data(), false);
        cache.detail = d.layers;
        // DrawGrass runs before this within a frame, so the blades follow the new densities in the
        // next one.
        cache.grassStale = true;
    }

    // With fewer than eight colours the last one repeats: given three, layers 2 to 7 all use the
    // third. An empty palette gives mid grey.
    Color colours[8];
    for (int i = 0; i < 8; ++i) {
        const auto& list = m_palette.layers;
        colours[i] = list.empty() ? Color{0.5f, 0.5f, 0.5f} : list[std::min<size_t>(size_t(i), list.size() - 1)];
    }
    // Passes the eight colours as 32 floats in a row, which needs Color to be exactly its four
    // floats.
    gl.Uniform4fv(s.U(s.terrain, "u_layerColor"), 8, &colours[0].r);
    // Layer textures on units 3 and up; a layer without one samples the white texture unused.
    // Loaded first: making a texture binds it to the active unit.
    GLuint layerTex[TerrainPalette::kMaxLayerTextures] = {};
    float textured[TerrainPalette::kMaxLayerTextures] = {};
    for (int i = 0; i < TerrainPalette::kMaxLayerTextures; ++i)
        if (size_t(i) < m_palette.textures.size() && !m_palette.textures[size_t(i)].empty())
            layerTex[i] = s.LayerTexture(m_palette.textures[size_t(i)]);
    for (int i = 0; i < TerrainPalette::kMaxLayerTextures; ++i) {
        // A texture that could not be read has id 0 as well, so its layer falls back on the flat
        // colour.
        textured[i] = layerTex[i] ? 1.f : 0.f;
        gl.ActiveTexture(GLenum(GL_TEXTURE3 + i));
        gl.BindTexture(GL_TEXTURE_2D, layerTex[i] ? layerTex[i] : s.white);
        const std::string name = "u_layerTex" + std::to_string(i);
        gl.Uniform1i(s.U(s.terrain, name.c_str()), 3 + i);
    }
    gl.Uniform1fv(s.U(s.terrain, "u_textured"), TerrainPalette::kMaxLayerTextures, textured);
    // The shader divides by the tile size, so zero or less is replaced by 1.
    gl.Uniform1f(s.U(s.terrain, "u_tile"), m_palette.textureTile > 0 ? m_palette.textureTile : 1.f);
    SetColor4(gl, s.U(s.terrain, "u_grass"), m_palette.grass);
    SetColor4(gl, s.U(s.terrain, "u_burntGrass"), m_palette.burntGrass);
    // A terrain takes nothing but a position; it is neither turned nor scaled.
    Mat4 model = Model(t.Position(), Quat::Identity(), Vec3{1, 1, 1});
    gl.UniformMatrix4fv(s.U(s.terrain, "u_model"), 1, GL_FALSE, model.m.data());
    gl.Uniform3f(s.U(s.terrain, "u_size"), t.Size().x, t.Size().y, t.Size().z);
    const GLuint textures[3] = {cache.alphaTex[0], cache.alphaTex[1], cache.detailTex};
    const char* names[3] = {"u_alpha0", "u_alpha1", "u_detail"};
    for (int i = 0; i < 3; ++i) {
        gl.ActiveTexture(GLenum(GL_TEXTURE0 + i));
        gl.BindTexture(GL_TEXTURE_2D, textures[i]);
        gl.Uniform1i(s.U(s.terrain, names[i]), i);
    }
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindVertexArray(cache.mesh.vao);
    TerrainView view;
    // Chunks are tested in the terrain's own space: the matrix includes its placement, and the eye
    // has the position taken off. Subtracting is enough because the placement is a pure shift.
    view.viewProj = (s.viewProj * model).m;
    view.eye = s.eye - t.Position();
    view.focalPixels = s.focalPixels;
    // A range counts in indices while GL wants an offset in bytes: first = 300 becomes 1200.
    for (const TerrainChunks::Range& r : VisibleRanges(cache.chunks, view))
        gl.DrawElements(GL_TRIANGLES, GLsizei(r.count), GL_UNSIGNED_INT,
                        reinterpret_cast<const void*>(uintptr_t(r.first) * sizeof(uint32_t)));
}

// Expects the grass program in use with its lighting set. It makes the terrain's cache entry if
// there is none yet; DrawTerrain, which follows in the same frame, marks that entry as seen.
void Renderer::DrawGrass(Terrain& t) {
    Impl& s = *m;
    Api& gl = m_gl;
    Impl::TerrainCache& cache = s.terrains[&t];
    const float radius = m_palette.grassRadius;
    const Vec3 moved = s.eye - cache.grassCentre;
    // Both sides are squared, and a quarter of the radius squared is radius * radius / 16: with a
    // radius of 40 the blades are placed again after 10 units. Height is ignored, so moving
    // straight up changes nothing.
    if (cache.grassStale || moved.x * moved.x + moved.z * moved.z > radius * radius / 16) {
        std::vector<GrassBlade> blades;
        PlaceGrass(t, s.eye, radius, m_palette.maxGrassBlades, blades);
        std::vector<GrassInstance> instances;
        instances.reserve(blades.size());
        for (const GrassBlade& b : blades)
            instances.push_back({b.base, b.height, b.facing, b.lean, b.shade, float(b.prototype)});
        if (!cache.grassVbo) gl.GenBuffers(1, &cache.grassVbo);
        gl.BindBuffer(GL_ARRAY_BUFFER, cache.grassVbo);
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(instances.size() * sizeof(GrassInstance)), instances.data(),
                      GL_STATIC_DRAW);
        cache.grassCount = GLsizei(instances.size());
        // Later frames measure the camera's movement from here.
        cache.grassCentre = s.eye;
        cache.grassStale = false;
    }
    // No blade near the camera, so there is nothing to bind or draw.
    if (cache.grassCount == 0) return;
    SetColor4(gl, s.U(s.grass, "u_grass"), m_palette.grass);
    SetColor4(gl, s.U(s.grass, "u_burntGrass"), m_palette.burntGrass);
    gl.BindVertexArray(s.grassVao);
    gl.BindBuffer(GL_ARRAY_BUFFER, cache.grassVbo);
    // Each terrain has its own buffer and a pointer records the one bound at the time, so both are
    // set again on each call.
    gl.VertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(GrassInstance), nullptr);
    gl.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(GrassInstance),
                           reinterpret_cast<const void*>(offsetof(GrassInstance, facing)));
    // Five strip vertices are run once per blade.
    gl.DrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 5, cache.grassCount);
}

// -------------------------------------------------------------------------------------------
// [canvas]

void Renderer::DrawCanvas(World& world) {
    Impl& s = *m;
    // Objects are painted in the order they are visited, so a later one covers an earlier one.
    // Quads gather in the batch; nothing here forces the last of them out, which is left to
    // DrawGui and Draw.
    world.ForEachObject([&](Object& o) {
        if (!o.ActiveInHierarchy()) return;
        auto* rt = o.GetComponent<RectTransform>();
        if (!rt || !rt->Enabled()) return;
        const float alpha = GroupAlpha(o);
        // A group faded out completely hides the object with all its components.
        if (alpha <= 0) return;
        const Rect r = rt->ScreenRect();
        auto faded = [alpha](Color c) { return Color{c.r, c.g, c.b, c.a * alpha}; };
        // Records whether a picture stands for this object already; the button case at the end
        // looks at it.
        bool hasGraphic = false;
        const auto* joystick = o.GetComponent<Joystick>();
        const bool stick = joystick && joystick->Enabled();
        if (stick) {
            // The stick takes the place of its image: a round base and the knob where it is held.
            const auto* img = o.GetComponent<engine::Image>();
            HudShapes stick;
            // An enabled image lends the stick its colour; without one it is a translucent white.
            JoystickShapes(r, joystick->Horizontal(), joystick->Vertical(),
                           faded(img && img->Enabled() ? img->GetColor() : Color{1, 1, 1, 0.3f}), stick);
            s.Emit(stick);
            hasGraphic = true;
        }
        for (size_t i = 0; i < o.ComponentCount(); ++i) {
            Component* c = o.ComponentAt(i);
            if (!c->Enabled()) continue;
            // The stick has already been drawn in this image's place.
            if (stick && dynamic_cast<engine::Image*>(c)) continue;
            if (auto* img = dynamic_cast<engine::Image*>(c)) {
                hasGraphic = true;
                // The white texture stays when no sprite is set or its file cannot be read, so the
                // image shows as a plain rectangle in its colour.
                GLuint tex = s.white;
                if (img->Sprite().IsSet())
                    if (GLuint id = s.Image(img->Sprite().resolved).id) tex = id;
                // f cuts the width and the texture's range alike, so the picture is uncovered and
                // not squeezed: 0.25 shows its left quarter. v runs from 1 at the bottom to 0 at
                // the top because images are stored top row first.
                float f = img->FillAmount();
                // Filled horizontally from the left: the reload indicator's way of showing time.
                s.Quad(r.x, r.y, r.x + r.width * f, r.YMax(), 0, 1, f, 0, faded(img->GetColor()), tex, 0);
            } else if (auto* raw = dynamic_cast<RawImage*>(c); raw && !raw->Texture().IsSet() && IsCompassStrip(o)) {
                // A compass without a texture gets a strip made of shapes, scrolled by the raw
                // image's uvRect.
                hasGraphic = true;
                HudShapes strip;
                CompassStripShapes(r, raw->UvRect(), faded(raw->GetColor()), strip);
                s.Emit(strip);
            } else if (raw) {
                hasGraphic = true;
                GLuint tex = s.white;
                if (raw->Texture().IsSet())
                    if (GLuint id = s.Image(raw->Texture().resolved).id) tex = id;
                Rect uv = raw->UvRect();
                // uvRect has its origin at the texture's bottom; images are stored top row first.
                s.Quad(r.x, r.y, r.XMax(), r.YMax(), uv.x, 1 - uv.y, uv.x + uv.width, 1 - (uv.y + uv.height),
                       faded(raw->GetColor()), tex, 0);
            } else if (auto* text = dynamic_cast<Text*>(c)) {
                // A size of zero or less becomes 14. Lines are drawn until their baseline is more
                // than one font size below the box, so a text slightly too tall keeps its last
                // line.
                s.TextAt(text->GetText(), text->FontSize() > 0 ? text->FontSize() : 14, r.x, r.YMax(),
                         faded(text->GetColor()), r.y - float(text->FontSize()));
            } else if (auto* slider = dynamic_cast<Slider*>(c)) {
                // The limits may come in either order, and equal ones give 0 instead of a division
                // by zero. From 10 to 20, a value of 15 gives 0.5.
                float lo = std::min(slider->MinValue(), slider->MaxValue());
                float hi = std::max(slider->MinValue(), slider->MaxValue());
                float t = hi > lo ? (slider->GetValue() - lo) / (hi - lo) : 0.f;
                HudShapes shapes;
                SliderShapes(r, t, alpha, shapes);
                s.Emit(shapes);
            } else if (auto* toggle = dynamic_cast<Toggle*>(c)) {
                // A square at the left edge, centred in height: a rectangle of 100 x 20 gets a box
                // of 20.
                float side = std::min(r.width, r.height);
                s.Fill(r.x, r.y + (r.height - side) * 0.5f, r.x + side, r.y + (r.height + side) * 0.5f,
                       faded({0.95f, 0.95f, 0.95f, 1}));
                if (toggle->IsOn()) {
                    // An inset of a fifth on each side leaves the mark three fifths of the box.
                    float in = side * 0.2f;
                    s.Fill(r.x + in, r.y + (r.height - side) * 0.5f + in, r.x + side - in,
                           r.y + (r.height + side) * 0.5f - in, faded({0.15f, 0.55f, 0.20f, 1}));
                }
            } else if (dynamic_cast<Button*>(c) && !hasGraphic && !o.GetComponent<engine::Image>()) {
                // A grey plate for a button that has no picture: no earlier component has drawn
                // one, and the object has no Image, not even a disabled one.
                s.Fill(r.x, r.y, r.XMax(), r.YMax(), faded({0.85f, 0.85f, 0.85f, 1}));
            }
        }
    });
}

// -------------------------------------------------------------------------------------------
// [gui]

void Renderer::DrawGui(World& world) {
    Impl& s = *m;
    Api& gl = m_gl;
    const std::vector<GuiDraw> order = engine::Gui(world).DrawOrder();
    // Leaves before the pass is made, so a world that draws no GUI does not load fonts for it.
    if (order.empty() && m_overlay.empty()) return;
    if (!s.imgui) {
        // Measured once at 64 pixels to get the line height per pixel of font size; 1.2 stands in
        // when the font is not there.
        const FontSize* em = s.FontAt(64);
        s.imgui = std::make_unique<ImGuiPass>(kDefaultFontPath, em ? em->lineHeight / 64.f : 1.2f);
    }
    auto textureOf = [&](const GuiDraw& d) {
        // White with the draw's own colour is the starting point, and it stays when the asset's
        // file cannot be read.
        ImGuiPass::Tinted t{s.white, d.color};
        // The platform's grey texture: a translucent grey.
        if (d.texture.builtin == "grey") t.color = Color{d.color.r * 0.5f, d.color.g * 0.5f, d.color.b * 0.5f, d.color.a * 0.6f};
        else if (d.texture.asset.IsSet())
            if (GLuint id = s.Image(d.texture.asset.resolved).id) t.texture = id;
        return t;
    };
    // The name travels through Dear ImGui as a plain integer and comes back as the command's
    // texture.
    auto upload = [&](const uint8_t* rgba, int w, int h) -> uintptr_t {
        return s.MakeTexture(w, h, GL_RGBA, rgba, false);
    };
    const GuiMesh& mesh = s.imgui->Build(order, m_overlay, s.screenW, s.screenH, textureOf, upload);
    if (mesh.commands.empty()) return;

    s.UiFlush();  // the canvas lies below
    gl.UseProgram(s.ui.id);
    gl.Uniform2f(s.U(s.ui, "u_screen"), float(s.screenW), float(s.screenH));
    gl.Uniform1i(s.U(s.ui, "u_texture"), 0);
    // This atlas is uploaded with all four channels, so text and pictures both use the plain mode.
    gl.Uniform1i(s.U(s.ui, "u_coverage"), 0);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindVertexArray(s.imguiVao);
    gl.BindBuffer(GL_ARRAY_BUFFER, s.imguiVbo);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size() * sizeof(GuiMesh::Vertex)), mesh.vertices.data(),
                  GL_STREAM_DRAW);
    // Goes into the index buffer stored in imguiVao, which must be bound by now.
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices.size() * sizeof(uint32_t)), mesh.indices.data(),
                  GL_STREAM_DRAW);
    // Clip rectangles are canvas pixels; the target may be another size.
    const float sx = float(s.targetW) / float(s.screenW), sy = float(s.targetH) / float(s.screenH);
    gl.Enable(GL_SCISSOR_TEST);
    for (const GuiMesh::Command& c : mesh.commands) {
        // Rounded outwards, so a pixel covered in part stays visible: at a scale of 1, a clip from
        // 10.5 to 20.2 becomes 10 to 21.
        const auto x0 = GLint(std::floor(c.clip[0] * sx)), y0 = GLint(std::floor(c.clip[1] * sy));
        const auto x1 = GLint(std::ceil(c.clip[2] * sx)), y1 = GLint(std::ceil(c.clip[3] * sy));
        // GL rejects a negative width or height, and an empty box shows nothing anyway.
        if (x1 <= x0 || y1 <= y0) continue;
        gl.Scissor(x0, y0, x1 - x0, y1 - y0);
        gl.BindTexture(GL_TEXTURE_2D, GLuint(c.texture));
        gl.DrawElements(GL_TRIANGLES, GLsizei(c.count), GL_UNSIGNED_INT,
                        reinterpret_cast<const void*>(uintptr_t(c.first) * sizeof(uint32_t)));
    }
    // Turned off so that it does not cut what is drawn after the GUI.
    gl.Disable(GL_SCISSOR_TEST);
}


// -------------------------------------------------------------------------------------------
// [world bars and the IR view]

void Renderer::Impl::WorldBars(World& world) {
    HudShapes bars;
    world.ForEachObject([&](Object& o) {
        // Objects with a rectangle belong to DrawCanvas; leaving them out here keeps an image from
        // being drawn twice.
        if (!o.ActiveInHierarchy() || o.GetComponent<RectTransform>()) return;
        const auto* img = o.GetComponent<engine::Image>();
        if (!img || !img->Enabled()) return;
        const Vec3 p = o.Position(), scale = o.LossyScale();
        WorldPoint clip{};
        // The pointers let the loop write the four rows of viewProj * (p, 1) into named fields.
        float* out[4] = {&clip.x, &clip.y, &clip.z, &clip.w};
        for (int row = 0; row < 4; ++row)
            *out[row] = viewProj(row, 0) * p.x + viewProj(row, 1) * p.y + viewProj(row, 2) * p.z + viewProj(row, 3);
        // The position stays in clip space, before the division by w, and the bar's size grows
        // with the object's scale.
        WorldBarShapes(clip, projectionScale, float(screenW), float(screenH),
                       Vec2{kWorldBarWidth * scale.x, kWorldBarHeight * scale.y}, img->FillAmount(), img->GetColor(),
                       GroupAlpha(o), bars);
    });
    // The bars of all objects are gathered first and go out in one set, their labels, if there are
    // any, after the quads.
    Emit(bars);
}

// A shader cannot reliably read the target it is drawing to, so the picture is copied into a
// texture first and then drawn back over itself through the grading. width and height have to be
// the target's size. The texture is kept and made again when the size changes.
void Renderer::Impl::GradePicture(const GradeUniforms& g, int width, int height) {
    gl.ActiveTexture(GL_TEXTURE0);
    if (!picture || pictureW != width || pictureH != height) {
        if (!picture) gl.GenTextures(1, &picture);
        gl.BindTexture(GL_TEXTURE_2D, picture);
        // Unsized RGB: a copy may come from a window's framebuffer without alpha.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        pictureW = width;
        pictureH = height;
    }
    gl.BindTexture(GL_TEXTURE_2D, picture);
    gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
    // The graded picture has to replace the old one, not mix with it.
    gl.Disable(GL_BLEND);
    gl.UseProgram(grade.id);
    gl.Uniform1i(U(grade, "u_picture"), 0);
    gl.Uniform3f(U(grade, "u_grade"), g.gain, g.contrast, g.whiteHot ? 1.f : 0.f);
    gl.Uniform4f(U(grade, "u_tint"), g.tint.r, g.tint.g, g.tint.b, g.tint.a);
    // Borrows the sky's two triangles, which cover the whole target. Draw has switched the depth
    // test off by now, so they are not held back by the scene.
    gl.BindVertexArray(skyVao);
    gl.DrawArrays(GL_TRIANGLES, 0, 6);
    // Blending goes back on for the bars and the UI that follow.
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace engine::gl
