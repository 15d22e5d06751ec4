/*
 * Hands the recorder's calls to the FireWatch it owns and turns the resulting map into ASCII grid
 * text. FormatArrivalAsc builds the whole text in memory and WriteArrivalAsc passes it on to the
 * engine's file writer, so the format can be produced without touching a file.
 */
#include "analysis/arrival.h"

#include <cstdio>
#include <fstream>

#include "analysis/fire_watch.h"
#include "analysis/text_format.h"
#include "engine/core/file_write.h"

namespace analysis {

ArrivalRecorder::ArrivalRecorder() : m_watch(std::make_unique<FireWatch>()) {}
ArrivalRecorder::ArrivalRecorder(bool keepTimes) : ArrivalRecorder() { m_watch->KeepTimes(keepTimes); }
// Defined here, not in the header, because the header only forward-declares FireWatch and
// unique_ptr needs the complete type to delete it.
ArrivalRecorder::~ArrivalRecorder() = default;

void ArrivalRecorder::Observe(const engine::World& world) { m_watch->Observe(world); }
const ArrivalMap& ArrivalRecorder::Map() const { return m_watch->Arrivals(); }
bool ArrivalRecorder::SawFire() const { return m_watch->SawFire(); }
const FireWatch& ArrivalRecorder::Watch() const { return *m_watch; }
void ArrivalRecorder::FollowGridChanges() { m_watch->FollowGridChanges(); }

std::string FormatArrivalAsc(const ArrivalMap& map) {
    std::string out;
    out += "ncols         " + std::to_string(map.columns) + "\n";
    out += "nrows         " + std::to_string(map.rows) + "\n";
    out += "xllcorner     " + FormatDecimal(map.originX, 6) + "\n";
    out += "yllcorner     " + FormatDecimal(map.originZ, 6) + "\n";
    out += "cellsize      " + FormatDecimal(map.texelSize, 6) + "\n";
    out += "NODATA_value  -9999\n";
    out.reserve(out.size() + map.times.size() * 7);
    // Row 0 is the southmost but the format wants north first: a map of 3 rows is written 2, 1, 0.
    for (int row = map.rows - 1; row >= 0; --row) {
        for (int column = 0; column < map.columns; ++column) {
            if (column) out += ' ';
            out += map.Arrived(row, column) ? FormatDecimal(map.At(row, column), 4) : "-9999";
        }
        out += '\n';
    }
    return out;
}

bool WriteArrivalAsc(const ArrivalMap& map, const std::string& path, std::string& error) {
    return engine::WriteFileWhole(path, FormatArrivalAsc(map), error);
}

}  // namespace analysis
