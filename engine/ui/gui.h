#pragma once
// The immediate-mode UI: what behaviours draw in OnGUI (frame step 7).
//
// Coordinates are screen pixels from the top-left corner, x to the right, y down (unlike the
// canvas, whose origin is the bottom-left corner). Every pass starts with an empty draw list
// and the colour white; the drawing depth and the default label style's font size keep their
// values from pass to pass. Each draw takes the colour and depth in force when it is made.
// Elements with a lower depth are drawn on top: the drawing order is by depth, highest first,
// and in call order within one depth. Headless runs keep the last pass's draw list for the
// dumps (docs/ui.md); the window draws it.
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/scene/service.h"
#include "engine/ui/rect.h"

namespace engine {

class JsonWriter;
class World;

/// A texture for the immediate-mode UI: a file, or one of the platform's own ("grey").
struct GuiTexture {
    std::string builtin;  ///< a platform texture's name, or empty
    Asset asset;          ///< a file, when builtin is empty
};

struct GuiDraw {
    enum class Kind { Texture, Label };
    Kind kind = Kind::Texture;
    int depth = 0;
    Rect rect;           ///< pixels from the top-left corner
    Color color;         ///< the colour in force at the call
    GuiTexture texture;  ///< Texture draws
    std::string text;    ///< Label draws
    int fontSize = 0;    ///< Label draws: the default label style's font size (0: the platform's default)
};

class GuiService final : public Service {
public:
    void OnGuiPass() override { BeginPass(); }
    const char* DumpSection() const override { return "gui"; }
    int DumpOrder() const override { return 300; }
    bool WantsDump() const override { return !m_draws.empty(); }

    int Depth() const { return m_depth; }
    void SetDepth(int depth) { m_depth = depth; }
    Color GetColor() const { return m_color; }
    void SetColor(Color c) { m_color = c; }
    /// Font size of the default label style; 0 is the platform's default size.
    int LabelFontSize() const { return m_labelFontSize; }
    /// Negative sizes are taken as 0.
    void SetLabelFontSize(int size) { m_labelFontSize = size < 0 ? 0 : size; }

    /// Draws a texture stretched over a rectangle.
    void DrawTexture(Rect rect, const GuiTexture& texture);
    /// Draws a text label in a rectangle with the default label style.
    void Label(Rect rect, std::string text);
    /// The platform's plain grey texture.
    static GuiTexture GreyTexture();

    /// Starts a pass: empties the draw list and sets the colour to white.
    void BeginPass();
    /// The draws of the last pass, in call order.
    const std::vector<GuiDraw>& Draws() const { return m_draws; }
    /// The same in drawing order (highest depth first, call order within a depth).
    std::vector<GuiDraw> DrawOrder() const;
    /// Writes the last pass's draw list in drawing order (docs/ui.md).
    void Dump(JsonWriter& w) const override;

private:
    int m_depth = 0;
    Color m_color{1, 1, 1, 1};
    int m_labelFontSize = 0;
    std::vector<GuiDraw> m_draws;
};

/// The world's immediate-mode UI, made on first use.
GuiService& Gui(World& world);

}  // namespace engine
