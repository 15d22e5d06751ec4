/*
 * Records where a result came from: version, command line, seed, time step and a hash of the scene
 * file. SetCommandLine must run before MakeProvenance, which copies the stored text; until then
 * the command is empty.
 */
#include "apps/ember/provenance.h"

#include <cstdio>
#include <iostream>

#include "analysis/gdal/gdal_raster.h"
#include "analysis/scene_hints.h"
#include "engine/core/hash.h"
#include "engine/core/value.h"

namespace ember {

namespace {
std::string g_commandLine;
}

std::string VersionText() {
    std::string text = "ember ";
    text += kEmberVersion;
    text += " (GDAL ";
    text += analysis::GdalVersion();
    text += ")";
    return text;
}

void SetCommandLine(int argc, char** argv) {
    g_commandLine.clear();
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i) g_commandLine += ' ';
        // Plain arguments stay bare; the rest are quoted so the line can be pasted into a shell.
        // An empty argument becomes '' and does not vanish.
        if (!arg.empty() && arg.find_first_of(" \t\n'\"\\$`*?;&|<>()") == std::string::npos) {
            g_commandLine += arg;
            continue;
        }
        g_commandLine += '\'';
        for (char c : arg) {
            // A quote cannot stand inside single quotes, so it closes them, adds an escaped one
            // and reopens: it's becomes 'it'\''s'.
            if (c == '\'') g_commandLine += "'\\''";
            else g_commandLine += c;
        }
        g_commandLine += '\'';
    }
}

const std::string& CommandLine() { return g_commandLine; }

std::string FileHash(const std::string& path) {
    std::string text, error;
    // An unreadable file gives an empty hash, not an error.
    if (!engine::ReadFile(path, text, error)) return "";
    // Sixteen zero-padded digits and the terminator.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(engine::Fnv1a64(text)));
    return hex;
}

analysis::Provenance MakeProvenance(const std::string& scene, uint64_t seed, double dt) {
    analysis::Provenance p;
    p.version = std::string("ember ") + kEmberVersion;
    p.command = CommandLine();
    p.seed = seed;
    p.dt = dt;
    p.sceneHash = FileHash(scene);
    return p;
}

void PrintSceneHints(const engine::World& world, const std::string& scene) {
    for (const std::string& hint : analysis::FireSceneHints(world)) std::cerr << "hint: " << scene << ": " << hint << "\n";
}

}  // namespace ember
