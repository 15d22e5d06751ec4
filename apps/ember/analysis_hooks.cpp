#include "apps/ember/analysis_hooks.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>

#include "analysis/arrival_picture.h"
#include "analysis/fire_watch.h"
#include "analysis/picture.h"
#include "engine/core/file_write.h"
#include "analysis/report.h"
#include "analysis/text_format.h"
#include "apps/ember/gis_outputs.h"
#include "engine/core/value.h"
#include "engine/scene/world.h"

namespace ember {

namespace fs = std::filesystem;

namespace {
constexpr int kExitBadFile = 3;
constexpr int kTimelapseDelay = 10;  ///< centiseconds between time-lapse frames
}  // namespace

bool ParseRunPoints(const std::string& flag, const std::string& list, RunPoints& out, std::string& error) {
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        std::string tok = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        while (!tok.empty() && tok.front() == ' ') tok.erase(tok.begin());
        while (!tok.empty() && tok.back() == ' ') tok.pop_back();
        if (tok == "start") out.start = true;
        else if (tok == "end") out.end = true;
        else if (tok == "quit") out.quit = true;
        else {
            if (tok.empty() || tok.find_first_not_of("0123456789") != std::string::npos || tok.size() > 18) {
                error = flag + ": \"" + tok + "\" is not a frame number, start, end or quit";
                return false;
            }
            out.frames.insert(std::stoull(tok));
        }
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return true;
}

bool ParseTimes(const std::string& flag, const std::string& list, std::vector<double>& out, std::string& error) {
    out.clear();
    size_t pos = 0;
    while (pos <= list.size()) {
        const size_t comma = list.find(',', pos);
        std::string tok = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        while (!tok.empty() && tok.front() == ' ') tok.erase(tok.begin());
        while (!tok.empty() && tok.back() == ' ') tok.pop_back();
        double t = 0;
        auto [end, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), t);
        if (tok.empty() || tok[0] == '-' || tok[0] == '+' || ec != std::errc() || end != tok.data() + tok.size() ||
            !std::isfinite(t)) {
            error = flag + ": \"" + tok + "\" is not a number of seconds from 0 up";
            return false;
        }
        out.push_back(t);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

void AddAnalysisOptions(CLI::App& run, AnalysisOptions& o) {
    run.add_option("--picture-at", o.pictureAt,
                   "Write DIR/picture-<point>.png, a top-down picture of terrain and fire, at these points (same "
                   "list as --dump-at) (default none)");
    run.add_option("--timelapse", o.timelapse,
                   "Write an animated GIF of the same view: the start and one frame every --every frames (default none)");
    run.add_option("--every", o.every, "Frames between time-lapse frames, a whole number from 1 up (default 10)");
    run.add_option("--perimeters-at", o.perimetersAt,
                   "Write DIR/perimeters.geojson: the fire's perimeter at these times in seconds (comma-separated) "
                   "and at the end (default none)");
}

RunAnalysis::RunAnalysis() = default;
RunAnalysis::~RunAnalysis() = default;

bool RunAnalysis::Configure(const AnalysisOptions& o, const fs::path& outDir, std::string& error) {
    m_started = std::chrono::steady_clock::now();
    m_outDir = outDir;
    if (o.pictureAt && !ParseRunPoints("--picture-at", *o.pictureAt, m_pictures, error)) return false;
    if (o.timelapse) {
        if (o.timelapse->empty()) {
            error = "--timelapse: expected a file name, e.g. fire.gif";
            return false;
        }
        m_timelapsePath = *o.timelapse;
    }
    if (o.every) {
        const std::string& s = *o.every;
        uint64_t n = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        if (s.empty() || ec != std::errc() || end != s.data() + s.size() || n == 0) {
            error = "--every: expected a whole number of frames from 1 up, got \"" + s + "\"";
            return false;
        }
        if (!o.timelapse) {
            error = "--every: needs --timelapse FILE.gif";
            return false;
        }
        m_every = n;
    }
    if (o.perimetersAt) {
        m_perimeterTimes.emplace();
        if (!ParseTimes("--perimeters-at", *o.perimetersAt, *m_perimeterTimes, error)) return false;
    }
    return true;
}

bool RunAnalysis::MakeOutDir(std::string& error) {
    std::error_code ec;
    fs::create_directories(m_outDir, ec);
    if (ec || !fs::is_directory(m_outDir)) {
        error = "cannot create output folder " + m_outDir.string();
        return false;
    }
    return true;
}

bool RunAnalysis::Picture(const engine::World& world, const std::string& label, std::string& error) {
    if (!MakeOutDir(error)) return false;
    const std::string name = "picture-" + label + ".png";
    if (!analysis::WritePng(analysis::RenderPicture(world), (m_outDir / name).string(), error)) return false;
    m_written.push_back(name);
    return true;
}

bool RunAnalysis::TimelapseFrame(const engine::World& world, std::string& error) {
    if (m_timelapsePath.empty()) return true;
    const analysis::Image frame = analysis::RenderPicture(world);
    if (!m_gif.IsOpen() &&
        !m_gif.Open(m_timelapsePath, frame.width, frame.height, kTimelapseDelay, analysis::PictureKeyColours(world), error))
        return false;
    return m_gif.AddFrame(frame, error);
}

bool RunAnalysis::AtStart(const engine::World& world, std::string& error) {
    m_frame = analysis::FindGeoFrame(world);
    m_arrivals.Observe(world);
    if (m_pictures.start && !Picture(world, "start", error)) return false;
    return TimelapseFrame(world, error);
}

bool RunAnalysis::AfterFrame(const engine::World& world, std::string& error) {
    m_arrivals.Observe(world);
    const uint64_t frame = world.GetTime().frameCount;
    if (m_pictures.frames.count(frame) && !Picture(world, std::to_string(frame), error)) return false;
    if (frame % m_every == 0) return TimelapseFrame(world, error);
    return true;
}

bool RunAnalysis::AtEnd(const engine::World& world, std::string& error) {
    m_endTime = world.GetTime().time;
    return !m_pictures.end || Picture(world, "end", error);
}

bool RunAnalysis::AtQuit(const engine::World& world, std::string& error) {
    return !m_pictures.quit || Picture(world, "quit", error);
}

bool RunAnalysis::Finish(engine::World& world, std::string& error) {
    const bool hadGif = m_gif.IsOpen();
    if (!m_gif.Close(error)) return false;
    if (hadGif) m_written.push_back(m_timelapsePath);
    // Only fire scenes get a report: the output folder of any other run holds only what was
    // asked for.
    if (!m_arrivals.Watch().SawManager()) return true;
    if (!MakeOutDir(error)) return false;
    analysis::RunInfo info;
    const analysis::ArrivalMap& map = m_arrivals.Map();
    if (m_arrivals.SawFire() && !map.Empty()) {
        // Without a georeference arrival.asc stays in world units; with one it is written in map
        // coordinates beside the GeoTIFF.
        if (!m_frame && !analysis::WriteArrivalAsc(map, (m_outDir / "arrival.asc").string(), error)) return false;
        const analysis::MapGrid grid =
            analysis::OutputGrid(m_frame, map.columns, map.rows, map.originX, map.originZ, map.texelSize);
        std::vector<bool> missing(map.times.size());
        for (size_t i = 0; i < missing.size(); ++i) missing[i] = map.times[i] == analysis::ArrivalMap::kNoArrival;
        if (!WriteGridFiles(m_outDir, "arrival", analysis::GridRaster(grid, map.times, map.columns, -9999, missing), 4,
                            m_frame.has_value(), error))
            return false;
        if (!analysis::WritePng(analysis::RenderArrivalPicture(map, 0, m_frame), (m_outDir / "arrival.png").string(), error))
            return false;
        if (m_perimeterTimes && !WritePerimeters(grid, GeoJsonCrsName(grid.crs), error)) return false;
        info.arrivalWritten = true;
        for (const char* name : {"arrival.asc", "arrival.tif", "arrival.prj", "arrival.png", "perimeters.geojson"})
            if (std::string(name) != "perimeters.geojson" || m_perimeterTimes)
                if (std::string(name) != "arrival.prj" || fs::exists(m_outDir / name)) m_written.push_back(name);
    }
    info.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    info.provenance = &m_provenance;
    if (!engine::WriteFileWhole((m_outDir / "report.json").string(),
                             analysis::FormatReport(world, m_arrivals.Watch(), info), error))
        return false;
    m_written.push_back("report.json");
    return true;
}

bool RunAnalysis::WritePerimeters(const analysis::MapGrid& grid, const std::string& crs, std::string& error) {
    const analysis::ArrivalMap& map = m_arrivals.Map();
    std::vector<double> times;
    for (double t : *m_perimeterTimes)
        if (t < m_endTime - engine::kTimeEpsilon) times.push_back(t);
    times.push_back(m_endTime);
    std::vector<analysis::Perimeter> perimeters;
    std::vector<bool> inside(size_t(grid.columns) * size_t(grid.rows));
    for (double t : times) {
        for (int row = 0; row < grid.rows; ++row)
            for (int column = 0; column < grid.columns; ++column) {
                const double arrival = map.At(row + grid.firstRow, column + grid.firstColumn);
                inside[size_t(row) * size_t(grid.columns) + size_t(column)] =
                    arrival != analysis::ArrivalMap::kNoArrival && arrival <= t + engine::kTimeEpsilon;
            }
        perimeters.push_back({t, analysis::TraceCells(inside, grid.columns, grid.rows)});
    }
    return engine::WriteFileWhole((m_outDir / "perimeters.geojson").string(),
                               analysis::FormatPerimeters(grid, perimeters, crs), error);
}

// ---------------------------------------------------------------------------------------------

struct ReportCommand {
    CLI::App* command = nullptr;
    std::string dir;
};

std::shared_ptr<ReportCommand> AddReportCommand(CLI::App& app) {
    auto c = std::make_shared<ReportCommand>();
    c->command = app.add_subcommand("report", "Print the report of a run (DIR/report.json) as a short table");
    c->command->add_option("dir", c->dir, "Output folder of the run (its --out)")->required();
    return c;
}

std::optional<int> RunReportCommand(const ReportCommand& c) {
    if (!c.command || !*c.command) return std::nullopt;
    const std::string path = (fs::path(c.dir) / "report.json").string();
    std::string text, error, table;
    if (!engine::ReadFile(path, text, error)) {
        std::cerr << path << ": " << error << "\n";
        return kExitBadFile;
    }
    if (!analysis::FormatReportTable(text, table, error)) {
        std::cerr << path << ": " << error << "\n";
        return kExitBadFile;
    }
    std::cout << table;
    return 0;
}

}  // namespace ember
