/*
 * Records draw calls as a list of self-contained entries instead of drawing them. BeginPass
 * empties the list, DrawTexture and Label append entries holding a copy of the current colour and
 * depth, and DrawOrder sorts a copy of the list for Dump. Later changes to the colour or depth
 * therefore leave recorded entries alone.
 */
#include "engine/ui/gui.h"

#include <algorithm>

#include "engine/core/json_writer.h"
#include "engine/scene/world.h"

namespace engine {

void GuiService::DrawTexture(Rect rect, const GuiTexture& texture) {
    GuiDraw d;
    d.kind = GuiDraw::Kind::Texture;
    d.depth = m_depth;
    d.rect = rect;
    d.color = m_color;
    d.texture = texture;
    m_draws.push_back(std::move(d));
}

void GuiService::Label(Rect rect, std::string text) {
    GuiDraw d;
    d.kind = GuiDraw::Kind::Label;
    d.depth = m_depth;
    d.rect = rect;
    d.color = m_color;
    d.text = std::move(text);
    d.fontSize = m_labelFontSize;
    m_draws.push_back(std::move(d));
}

GuiTexture GuiService::GreyTexture() {
    return {"grey", {}};
}

void GuiService::BeginPass() {
    m_draws.clear();
    m_color = {1, 1, 1, 1};
}

std::vector<GuiDraw> GuiService::DrawOrder() const {
    std::vector<GuiDraw> order = m_draws;
    // The sort must be stable to keep call order within a depth: draws A, B, C at depths 0, 5, 0
    // come out as B, A, C.
    std::stable_sort(order.begin(), order.end(), [](const GuiDraw& a, const GuiDraw& b) { return a.depth > b.depth; });
    return order;
}

void GuiService::Dump(JsonWriter& w) const {
    w.BeginArray();
    for (const GuiDraw& d : DrawOrder()) {
        w.BeginObject();
        w.Key("kind");
        w.String(d.kind == GuiDraw::Kind::Texture ? "texture" : "label");
        w.Key("depth");
        w.Int(d.depth);
        w.Key("rect");
        FieldCodec<Rect>::Dump(d.rect, w);
        w.Key("color");
        FieldCodec<Color>::Dump(d.color, w);
        if (d.kind == GuiDraw::Kind::Texture) {
            w.Key("texture");
            // A built-in name takes precedence; the asset is written only when that name is empty.
            if (!d.texture.builtin.empty())
                w.String(d.texture.builtin);
            else
                FieldCodec<Asset>::Dump(d.texture.asset, w);
        } else {
            w.Key("fontSize");
            w.Int(d.fontSize);
            w.Key("text");
            w.String(d.text);
        }
        w.EndObject();
    }
    w.EndArray();
}

GuiService& Gui(World& world) { return world.GetService<GuiService>(); }

}  // namespace engine
