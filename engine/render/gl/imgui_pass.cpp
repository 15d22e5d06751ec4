/*
 * Turns a list of GUI draws and the overlay's lines into one triangle mesh with clip boxes and
 * texture names, using Dear ImGui for layout and glyph placement. Build first bakes the fonts the
 * frame needs, then fills the background draw list, adds the overlay window, renders, and converts
 * the result to y-up canvas pixels. Impl keeps the mesh, the baked fonts and the atlas texture's
 * name from pass to pass, so the mesh that Build returns by reference holds its contents until the
 * next call.
 */
#include "engine/render/gl/imgui_pass.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace engine::gl {

namespace {

// Clamps before scaling, so a channel outside 0..1 saturates instead of spilling into its
// neighbour's byte: 0.5 gives lround(127.5) = 128 and 1.7 gives 255.
ImU32 Packed(Color c) {
    auto byte = [](float v) { return int(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    return IM_COL32(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

}  // namespace

struct ImGuiPass::Impl {
    std::string fontFile;
    float lineHeightPerPixel = 1;
    ImGuiContext* context = nullptr;
    // The pointers belong to the atlas and die with atlas.Clear(). After a failed load every key
    // maps to the same fallback font.
    std::map<int, ImFont*> fonts;  ///< baked sizes, by pixel size
    // Once set, Bake returns early from then on: the fallback stays and the file is not tried
    // again.
    bool fontsFailed = false;
    uintptr_t atlasTexture = 0;
    bool overlayMeasured = false;
    GuiMesh mesh;

    /// Bakes every size asked for that is not baked yet (the atlas is made anew then).
    void Bake(const std::vector<int>& sizes, const UploadAtlas& upload) {
        // No texture yet means the atlas is built even when no size is asked for. A new size
        // counts as missing only while fewer than kMaxSizes are baked, so a thirteenth one causes
        // no rebuild and FontFor serves it from the nearest.
        bool missing = atlasTexture == 0;
        for (int px : sizes) missing = missing || (!fonts.count(px) && int(fonts.size()) < kMaxSizes);
        if (!missing || fontsFailed) return;
        // Sizes already baked go first and so keep their places under the limit; repeats in the
        // request are dropped.
        std::vector<int> all;
        for (const auto& [px, font] : fonts) all.push_back(px);
        for (int px : sizes)
            if (!std::count(all.begin(), all.end(), px) && int(all.size()) < kMaxSizes) all.push_back(px);
        ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        // Clearing frees the fonts, so the map of pointers has to be emptied along with it.
        atlas.Clear();
        fonts.clear();
        for (int px : all) {
            ImFontConfig config;
            config.OversampleH = 1;
            config.OversampleV = 1;
            config.PixelSnapH = true;
            // The size handed over is a line height: 14 pixels at a factor of 1.2 bakes at 16.8.
            // Build draws labels at the same product, so a label of a baked size is not rescaled.
            ImFont* f = atlas.AddFontFromFileTTF(fontFile.c_str(), float(px) * lineHeightPerPixel, &config,
                                                 atlas.GetGlyphRangesDefault());
            if (!f) {
                // No font file: Dear ImGui's own font, at its own size, rather than no text.
                fontsFailed = true;
                // Sizes loaded earlier in this loop go too, so that every key shares the one
                // fallback.
                atlas.Clear();
                fonts.clear();
                ImFont* fallback = atlas.AddFontDefault();
                for (int p : all) fonts[p] = fallback;
                break;
            }
            fonts[px] = f;
        }
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
        // The pixels belong to the atlas and are freed just below, so upload must be done with
        // them when it returns.
        atlasTexture = upload(pixels, w, h);
        // This id comes back in the draw commands of text and plain fills, which tells the
        // renderer what to bind for them.
        atlas.SetTexID(reinterpret_cast<ImTextureID>(atlasTexture));
        atlas.ClearTexData();
    }

    /// The baked size nearest to px.
    ImFont* FontFor(int px) const {
        // The map runs upwards and only a strictly smaller distance wins, so a tie goes to the
        // smaller size: with 12 and 16 baked, 14 gets 12. The result is null only while nothing is
        // baked.
        ImFont* best = nullptr;
        int distance = 1 << 30;
        for (const auto& [size, font] : fonts)
            if (std::abs(size - px) < distance) {
                distance = std::abs(size - px);
                best = font;
            }
        return best;
    }
};

// Has to run inside an open frame. The window keeps its name between calls, which is how the size
// measured in one frame reaches the next.
void ImGuiPass::OverlayWindow(const std::vector<std::string>& overlay, int pixels) {
    // The developer overlay: a window in the top-left corner, over everything.
    if (ImFont* font = m->FontFor(pixels)) ImGui::PushFont(font);
    ImGui::SetNextWindowPos(ImVec2(4, 4));
    ImGui::SetNextWindowBgAlpha(0.6f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    if (ImGui::Begin("Developer overlay", nullptr, flags)) {
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 153, 255));
        // The text is taken as it is, so a percent sign in a line is not read as a format.
        for (const std::string& line : overlay) ImGui::TextUnformatted(line.c_str(), line.c_str() + line.size());
        ImGui::PopStyleColor();
    }
    // End is owed for each Begin, even one that returned false.
    ImGui::End();
    if (m->FontFor(pixels)) ImGui::PopFont();
}

ImGuiPass::ImGuiPass(std::string fontFile, float lineHeightPerPixel) : m(std::make_unique<Impl>()) {
    m->fontFile = std::move(fontFile);
    // A factor of zero or less would bake fonts without height.
    m->lineHeightPerPixel = lineHeightPerPixel > 0 ? lineHeightPerPixel : 1;
    m->context = ImGui::CreateContext();
    // The current context is global to Dear ImGui, so Build sets it again before it does anything.
    ImGui::SetCurrentContext(m->context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing is saved between runs
    io.LogFilename = nullptr;
    // Lists past 65 536 vertices go on in the same 16-bit index list with a vertex offset.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0;
    style.WindowBorderSize = 0;
    style.WindowPadding = ImVec2(6, 4);
    style.ItemSpacing = ImVec2(0, 2);
    style.AntiAliasedFill = false;  // rectangles end on whole pixels, as the canvas draws them
}

ImGuiPass::~ImGuiPass() { ImGui::DestroyContext(m->context); }

const GuiMesh& ImGuiPass::Build(const std::vector<GuiDraw>& order, const std::vector<std::string>& overlay, int width,
                                int height, const TextureOf& textureOf, const UploadAtlas& upload) {
    ImGui::SetCurrentContext(m->context);
    auto pixelsOf = [](int size) { return std::clamp(size > 0 ? size : kDefaultPixels, 1, kMaxPixels); };
    // A sixtieth of the screen's height but at least the default: 1080 gives 18, while 720 gives
    // 12 and is raised to 14.
    const int overlayPixels = std::clamp(std::max(kDefaultPixels, height / 60), 1, kMaxPixels);
    std::vector<int> sizes;
    for (const GuiDraw& d : order)
        if (d.kind == GuiDraw::Kind::Label) sizes.push_back(pixelsOf(d.fontSize));
    if (!overlay.empty()) sizes.push_back(overlayPixels);
    // Comes before NewFrame because Dear ImGui locks the atlas while a frame is open.
    m->Bake(sizes, upload);

    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(std::max(width, 1)), float(std::max(height, 1)));
    // A fixed step keeps the layout independent of real frame times.
    io.DeltaTime = 1.f / 60.f;
    // A window that sizes itself to its lines is measured in its first frame and shown from
    // the next; a picture may be a single frame, so the first one is laid out twice.
    if (!overlay.empty() && !m->overlayMeasured) {
        ImGui::NewFrame();
        OverlayWindow(overlay, overlayPixels);
        ImGui::EndFrame();
        m->overlayMeasured = true;
    }
    ImGui::NewFrame();

    // The world's draws, in drawing order, behind every window.
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    for (const GuiDraw& d : order) {
        const ImVec2 p0(d.rect.x, d.rect.y), p1(d.rect.x + d.rect.width, d.rect.y + d.rect.height);
        if (d.kind == GuiDraw::Kind::Texture) {
            const Tinted t = textureOf(d);
            if (t.color.a > 0) list.AddImage(reinterpret_cast<ImTextureID>(t.texture), p0, p1, ImVec2(0, 0), ImVec2(1, 1), Packed(t.color));
        } else if (ImFont* font = m->FontFor(pixelsOf(d.fontSize)); font && d.color.a > 0) {
            // A label shows only inside its rectangle.
            list.PushClipRect(p0, p1, true);
            // The fallback is drawn at its own size, whatever the label asks for.
            const float size = m->fontsFailed ? font->FontSize : float(pixelsOf(d.fontSize)) * m->lineHeightPerPixel;
            list.AddText(font, size, p0, Packed(d.color), d.text.c_str(),
                         d.text.c_str() + d.text.size());
            list.PopClipRect();
        }
    }

    if (!overlay.empty()) OverlayWindow(overlay, overlayPixels);
    ImGui::Render();

    // Into canvas pixels, y up, one index list.
    GuiMesh& out = m->mesh;
    out.vertices.clear();
    out.indices.clear();
    out.commands.clear();
    const float h = float(height);
    const ImDrawData* data = ImGui::GetDrawData();
    for (int n = 0; data && n < data->CmdListsCount; ++n) {
        const ImDrawList* cl = data->CmdLists[n];
        // Each list counts its vertices from zero, so its indices are moved by where its vertices
        // start in the joined buffer plus the command's own offset: base 100, offset 0 and index 3
        // give 103.
        const auto base = uint32_t(out.vertices.size());
        for (const ImDrawVert& v : cl->VtxBuffer) out.vertices.push_back({v.pos.x, h - v.pos.y, v.uv.x, v.uv.y, v.col});
        for (const ImDrawCmd& cmd : cl->CmdBuffer) {
            if (cmd.UserCallback || cmd.ElemCount == 0) continue;
            GuiMesh::Command c;
            c.first = uint32_t(out.indices.size());
            c.count = cmd.ElemCount;
            for (unsigned k = cmd.IdxOffset; k < cmd.IdxOffset + cmd.ElemCount; ++k)
                out.indices.push_back(base + cmd.VtxOffset + uint32_t(cl->IdxBuffer[int(k)]));
            c.texture = reinterpret_cast<uintptr_t>(cmd.TextureId);
            c.clip[0] = cmd.ClipRect.x;
            // Flipping y swaps the lower and upper edge: with a height of 600, a clip from 20 to
            // 50 below the top becomes 550 to 580.
            c.clip[1] = h - cmd.ClipRect.w;
            c.clip[2] = cmd.ClipRect.z;
            c.clip[3] = h - cmd.ClipRect.y;
            out.commands.push_back(c);
        }
    }
    return out;
}

}  // namespace engine::gl
