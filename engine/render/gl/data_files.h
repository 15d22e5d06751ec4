#pragma once
// Files the renderer ships with (the terrain layers' textures), found like the input bindings:
// in data/ of the working folder, else in data/ of the source tree the program was built from.
#include <string>

namespace engine::gl {

/// The path of data/RELATIVE, or an empty string when neither place has the file.
std::string FindDataFile(const std::string& relative);

}  // namespace engine::gl
