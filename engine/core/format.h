#pragma once
// Text formatting for what behaviours show on screen, independent of the machine's locale.
//
// Composite formatting: a format text with numbered placeholders, "{0}", "{1}", ...; each may
// carry an alignment ("{0,8}" pads on the left to 8 characters, "{0,-8}" on the right) and a
// format part after a colon ("{0:F2}"), which text arguments ignore. "{{" and "}}" stand for
// single braces. A placeholder beyond the arguments, an unclosed "{" or a lone "}" makes the
// whole text bad: FormatComposite then reports the cause and where, and the caller decides
// what to show (behaviours log it and show the text as it stands).
//
// Fixed-point numbers are written with a point as decimal separator and exactly the asked
// number of decimals, rounding the float's exact value half away from zero; a value that rounds
// to zero is written without a sign ("0.00", never "-0.00").
#include <span>
#include <string>
#include <string_view>

#include "engine/core/math.h"

namespace engine {

/// Fills the placeholders of format with args. On a bad format returns false, leaves out
/// unchanged and sets error to the cause and its place ("a '}' at offset 4 has no '{' before it").
bool FormatComposite(std::string_view format, std::span<const std::string> args, std::string& out, std::string& error);

/// value with `decimals` digits after the point (0 to 20), "NaN", "Infinity" or "-Infinity".
std::string FormatFixed(float value, int decimals);

/// "(x, y, z)", each part by FormatFixed with `decimals` digits.
std::string FormatVector(Vec3 v, int decimals = 2);

}  // namespace engine
