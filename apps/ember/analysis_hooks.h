#pragma once
// What `ember run` writes besides dumps (pictures, a time-lapse, the arrival map and the run
// report) and the `ember report` subcommand. The runner calls the hooks at fixed points of a
// run; everything here only reads the world, so dumps are the same with or without it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis/arrival.h"
#include "analysis/georeferenced.h"
#include "analysis/image_io.h"
#include "analysis/report.h"

namespace CLI {
class App;
}
namespace engine {
class World;
}

namespace ember {

/// Points of a run named by a list such as "start,600,end": frame numbers (whole decimal
/// numbers of at most 18 digits) and the words start, end and quit.
struct RunPoints {
    std::set<uint64_t> frames;
    bool start = false, end = false, quit = false;
    bool Any() const { return start || end || quit || !frames.empty(); }
};

/// Parses such a list; on a bad item returns false and sets error, naming the flag.
bool ParseRunPoints(const std::string& flag, const std::string& list, RunPoints& out, std::string& error);

struct AnalysisOptions {
    std::optional<std::string> pictureAt;  ///< --picture-at LIST
    std::optional<std::string> timelapse;  ///< --timelapse FILE.gif
    std::optional<std::string> every;      ///< --every N, as given; checked by RunAnalysis::Configure
    std::optional<std::string> perimetersAt;  ///< --perimeters-at LIST of seconds
};

/// Parses a list of times such as "60,120.5": non-negative decimal seconds, sorted, repeats
/// dropped. On a bad item returns false and sets error, naming the flag.
bool ParseTimes(const std::string& flag, const std::string& list, std::vector<double>& out, std::string& error);

/// Adds --picture-at, --timelapse, --every and --perimeters-at to `ember run`.
void AddAnalysisOptions(CLI::App& run, AnalysisOptions& options);

/// The analysis side of one run.
class RunAnalysis {
public:
    RunAnalysis();
    ~RunAnalysis();

    /// Checks the flags (a fault is a command-line error, status 2) and starts the wall clock.
    bool Configure(const AnalysisOptions& options, const std::filesystem::path& outDir, std::string& error);
    /// After start-up: the first observation, the `start` picture, the time-lapse's first frame.
    bool AtStart(const engine::World& world, std::string& error);
    /// After each frame's step 8.
    bool AfterFrame(const engine::World& world, std::string& error);
    /// After the `end` dump, and after the application-quit handlers.
    bool AtEnd(const engine::World& world, std::string& error);
    bool AtQuit(const engine::World& world, std::string& error);
    /// After the scene is torn down: the time-lapse is closed and the arrival map and the report
    /// are written to the output folder.
    bool Finish(engine::World& world, std::string& error);
    /// What the report records of where the run came from.
    void SetProvenance(analysis::Provenance provenance) { m_provenance = std::move(provenance); }
    /// The files written so far, in order (names in the output folder; the time-lapse as given).
    const std::vector<std::string>& Written() const { return m_written; }

private:
    bool Picture(const engine::World& world, const std::string& label, std::string& error);
    bool TimelapseFrame(const engine::World& world, std::string& error);
    bool MakeOutDir(std::string& error);
    bool WritePerimeters(const analysis::MapGrid& grid, const std::string& crs, std::string& error);

    RunPoints m_pictures;
    std::string m_timelapsePath;
    uint64_t m_every = 10;
    std::filesystem::path m_outDir;
    std::chrono::steady_clock::time_point m_started;
    analysis::ArrivalRecorder m_arrivals;
    analysis::GifWriter m_gif;
    std::optional<std::vector<double>> m_perimeterTimes;
    std::optional<analysis::GeoFrame> m_frame;  ///< the landscape's georeference, read at start
    double m_endTime = 0;
    analysis::Provenance m_provenance;
    std::vector<std::string> m_written;
};

struct ReportCommand;
/// Adds `ember report DIR`.
std::shared_ptr<ReportCommand> AddReportCommand(CLI::App& app);
/// Runs it when it was chosen: prints DIR/report.json as a short table on standard output.
std::optional<int> RunReportCommand(const ReportCommand& command);

}  // namespace ember
