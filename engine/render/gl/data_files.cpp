/*
 * Tries each root in turn and returns the first regular file; the error_code overload turns a
 * failed lookup into false, so the search goes on instead of throwing.
 */
#include "engine/render/gl/data_files.h"

#include <filesystem>

namespace engine::gl {

std::string FindDataFile(const std::string& relative) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const fs::path& root : {fs::path("data"), fs::path(EMBER_SOURCE_DIR) / "data"}) {
        const fs::path p = root / relative;
        if (fs::is_regular_file(p, ec)) return p.string();
    }
    return {};
}

}  // namespace engine::gl
