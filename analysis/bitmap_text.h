#pragma once
// Text drawn into an image with a small built-in bitmap font (ASCII; other characters show as
// '?'). One line is 12 font pixels high at scale 1.
#include <string>

#include "analysis/image_io.h"

namespace analysis {

/// Draws text with its top-left corner at (x, y), each font pixel `scale` image pixels.
void DrawText(Image& image, int x, int y, const std::string& text, Rgb colour, int scale = 1);
/// Width in image pixels of the widest line of text at that scale.
int TextWidth(const std::string& text, int scale = 1);
constexpr int kTextLineHeight = 12;  ///< font pixels per line

}  // namespace analysis
