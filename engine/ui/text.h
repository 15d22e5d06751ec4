#pragma once
// Text: a UI text element on a scene object. Headless runs keep its state for the dumps;
// the window draws it inside its object's rectangle.
#include <string>

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace engine {

class Text : public Component {
public:
    void Fields(FieldVisitor& v) override;

    const std::string& GetText() const { return m_text; }
    void SetText(std::string text) { m_text = std::move(text); }
    Color GetColor() const { return m_color; }
    void SetColor(Color color) { m_color = color; }
    int FontSize() const { return m_fontSize; }
    void SetFontSize(int size) { m_fontSize = size; }

private:
    std::string m_text;
    Color m_color{0.196f, 0.196f, 0.196f, 1};
    int m_fontSize = 14;
};

}  // namespace engine
