/*
 * Fills the table in list order and stops at the first entry point that is missing, leaving the
 * later pointers as they were.
 */
#include "engine/render/gl/gl_api.h"

namespace engine::gl {

bool Api::Load(GetProcAddress get, std::string& error) {
#define EMBER_GL_LOAD(type, name)                                \
    name = reinterpret_cast<type>(get("gl" #name));              \
    if (!name) {                                                 \
        error = "OpenGL entry point gl" #name " is missing";     \
        return false;                                            \
    }
    EMBER_GL_FUNCTIONS(EMBER_GL_LOAD)
#undef EMBER_GL_LOAD
    return true;
}

}  // namespace engine::gl
