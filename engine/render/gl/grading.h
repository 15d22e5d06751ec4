#pragma once
// The IR view: a camera whose object carries an enabled `ColorGrading` has its picture (sky,
// terrain, objects, particles, world bars; not the screen's canvas, which lies over the
// camera's image) drawn through the grading. The pass copies the drawn picture into a texture
// and draws it back graded, pixel by pixel as `ColorGrading::Grade` computes it.
#include "engine/core/math.h"

namespace engine {
class ColorGrading;
}

namespace engine::gl {

/// The grading's settings as the shader takes them.
struct GradeUniforms {
    float gain = 1;      ///< 2 to the power of the exposure
    float contrast = 1;  ///< about mid-grey
    bool whiteHot = true;
    Color tint{1, 1, 1, 1};
};

GradeUniforms GradeUniformsOf(const ColorGrading& grading);

/// Vertex and fragment shaders of the pass (GLSL ES 3.00 subset, without the version line);
/// the vertex shader takes the corners of a full-screen square in location 0.
extern const char* const kGradeVs;
extern const char* const kGradeFs;

}  // namespace engine::gl
