#pragma once
// The run report: what a run did, as JSON (DIR/report.json) and as a short table for people.
// Unlike a state dump it may hold the wall time of the run.
#include <cstdint>
#include <string>

namespace engine {
class World;
}

namespace analysis {

class FireWatch;

/// Where a run came from: enough to run it again.
struct Provenance {
    std::string version;    ///< "ember 0.15.0"
    std::string command;    ///< the command line, as typed
    uint64_t seed = 0;      ///< --seed
    double dt = 0;          ///< --dt, seconds per frame
    std::string sceneHash;  ///< FNV-1a of the scene file's bytes, 16 hex digits
};

struct RunInfo {
    double wallSeconds = 0;  ///< wall-clock length of the run
    bool arrivalWritten = false;  ///< arrival.asc and arrival.png were written
    const Provenance* provenance = nullptr;  ///< written under "run" when set
};

/// The report of a finished run: frames and simulated seconds from the world's time, the
/// grids, write-backs and node chains from the watch, and every warning and error of the log.
std::string FormatReport(engine::World& world, const FireWatch& watch, const RunInfo& info);

/// Turns report JSON into a short table. On content that is not a report returns false and
/// sets error to the JSON path and cause.
bool FormatReportTable(const std::string& json, std::string& table, std::string& error);

}  // namespace analysis
