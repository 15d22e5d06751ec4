#pragma once
// Arrival times: for every texel of the terrain's alpha map, the simulated time at which a fire
// cell over it was first alight. Read-only: observing a world never changes its run.
//
// Positions map to texels the way the fire system maps them: world x and z scaled by the fire
// manager's detail texels per world unit, divided by the detail-to-alpha ratio and truncated, so
// texel t covers world [t, t + 1) / (texels per unit). A cell covers the texels whose lower edge
// lies in its square (half-open, [x - s/2, x + s/2) along each axis, s the cell size): with cells
// and texels of one world unit that is the texel the cell's fuel was read from. A cell smaller
// than a texel covers the texel under its centre. Rows run along world z (row 0 southmost),
// columns along world x.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class World;
}

namespace analysis {

class FireWatch;

/// First-alight times over the alpha map, [row, column], row 0 southmost.
struct ArrivalMap {
    static constexpr double kNoArrival = -1;  ///< a texel no alight cell ever covered

    int columns = 0;        ///< alpha-map columns (along world x)
    int rows = 0;           ///< alpha-map rows (along world z)
    double texelSize = 0;   ///< world units per texel along x
    double originX = 0;     ///< world x of the map's south-west corner
    double originZ = 0;     ///< world z of the map's south-west corner
    std::vector<double> times;  ///< seconds of simulated time, [row * columns + column]; kNoArrival where none

    bool Empty() const { return columns <= 0 || rows <= 0; }
    bool InRange(int row, int column) const { return row >= 0 && column >= 0 && row < rows && column < columns; }
    double At(int row, int column) const { return times[size_t(row) * size_t(columns) + size_t(column)]; }
    bool Arrived(int row, int column) const { return At(row, column) != kNoArrival; }
    /// Number of texels that have an arrival time.
    size_t ArrivedCount() const;
    /// The latest arrival time, or kNoArrival when no texel has one.
    double LatestArrival() const;
};

/// Observes a world once per frame, after the frame's work, and records arrival times. Copes with
/// grids that start and end during the run and with several grids at once.
class ArrivalRecorder {
public:
    ArrivalRecorder();
    /// Without times (keepTimes false) Map() has the map's size and no times, and only the
    /// texels reached are kept (FireWatch::ReachedTexels, through Watch()).
    explicit ArrivalRecorder(bool keepTimes);
    ~ArrivalRecorder();
    ArrivalRecorder(const ArrivalRecorder&) = delete;
    ArrivalRecorder& operator=(const ArrivalRecorder&) = delete;

    /// Reads the world after World::StartUp or World::Step. Cheap when no fire burns.
    void Observe(const engine::World& world);
    /// The arrival times so far; empty until a fire manager with a terrain has been seen.
    const ArrivalMap& Map() const;
    /// True once any fire grid has been seen.
    bool SawFire() const;
    /// The cell tracking underneath (grids, counts), shared with the run report.
    const FireWatch& Watch() const;
    /// Looks only at the cells the grids report as changed (FireWatch::FollowGridChanges).
    void FollowGridChanges();

private:
    std::unique_ptr<FireWatch> m_watch;
};

/// The map as an ESRI ASCII grid: ncols, nrows, xllcorner, yllcorner, cellsize, NODATA_value,
/// then the rows, north first. Times in seconds; texels without one hold the no-data value -9999.
std::string FormatArrivalAsc(const ArrivalMap& map);
/// Writes FormatArrivalAsc to path; on failure returns false and sets error.
bool WriteArrivalAsc(const ArrivalMap& map, const std::string& path, std::string& error);

}  // namespace analysis
