#include "engine/render/gl/grading.h"

#include <cmath>

#include "engine/render/color_grading.h"

namespace engine::gl {

GradeUniforms GradeUniformsOf(const ColorGrading& grading) {
    GradeUniforms u;
    // A setting that is not a number would turn every pixel into one; it counts as neutral.
    const float exposure = std::isfinite(grading.Exposure()) ? grading.Exposure() : 0.f;
    u.gain = std::exp2(Clamp(exposure, -32.f, 32.f));
    u.contrast = std::isfinite(grading.Contrast()) ? grading.Contrast() : 1.f;
    u.whiteHot = grading.WhiteHot();
    u.tint = grading.Tint();
    return u;
}

const char* const kGradeVs = R"(
layout(location = 0) in vec2 a_position;
out vec2 v_uv;
void main() {
    v_uv = a_position * 0.5 + 0.5;
    gl_Position = vec4(a_position, 0.0, 1.0);
}
)";

// The same steps as ColorGrading::Grade: Rec. 709 luminance, exposure, contrast about mid-grey,
// the grey ramp (inverted when not white-hot), the tint.
const char* const kGradeFs = R"(
in vec2 v_uv;
uniform sampler2D u_picture;
uniform vec3 u_grade;  // gain, contrast, white-hot (1) or black-hot (0)
uniform vec4 u_tint;
out vec4 o_color;
void main() {
    vec3 c = texture(u_picture, v_uv).rgb;
    float y = dot(c, vec3(0.2126, 0.7152, 0.0722)) * u_grade.x;
    y = clamp((y - 0.5) * u_grade.y + 0.5, 0.0, 1.0);
    if (u_grade.z < 0.5) y = 1.0 - y;
    o_color = vec4(y * u_tint.rgb, 1.0);
}
)";

}  // namespace engine::gl
