#pragma once
// Finding drawn parts in a picture: a text or a key drawn alone, searched for pixel for pixel.
#include <string>

#include "analysis/bitmap_text.h"
#include "analysis/image_io.h"

namespace analysis_test {

/// True when `part` appears in `image` exactly, anywhere at or right of column x0.
inline bool Contains(const analysis::Image& image, const analysis::Image& part, int x0 = 0) {
    for (int y = 0; y + part.height <= image.height; ++y)
        for (int x = x0; x + part.width <= image.width; ++x) {
            bool same = true;
            for (int py = 0; py < part.height && same; ++py)
                for (int px = 0; px < part.width && same; ++px) same = image.At(x + px, y + py) == part.At(px, py);
            if (same) return true;
        }
    return false;
}

/// A text drawn alone with a column of background either side.
inline analysis::Image TextImage(const std::string& text, analysis::Rgb ink, analysis::Rgb back, int scale = 1) {
    analysis::Image image(analysis::TextWidth(text, scale) + 2, analysis::kTextLineHeight * scale, back);
    analysis::DrawText(image, 1, 0, text, ink, scale);
    return image;
}

}  // namespace analysis_test
