#pragma once
// The few MPI calls an ensemble needs, so that the MPI headers stay in ensemble_mpi.cpp. MPI
// is started only when the process was launched by mpirun (Open MPI sets OMPI_COMM_WORLD_SIZE);
// a plain run is a group of one and never touches MPI.
#include <string>
#include <vector>

namespace ember {

class MpiGroup {
public:
    /// True when launched by mpirun.
    static bool Launched();
    /// True when this ember was built with MPI.
    static bool Available();

    MpiGroup();  ///< starts MPI when launched by mpirun (and built with it)
    ~MpiGroup();  ///< ends MPI if it was started
    MpiGroup(const MpiGroup&) = delete;
    MpiGroup& operator=(const MpiGroup&) = delete;

    int Rank() const { return m_rank; }
    int Size() const { return m_size; }
    /// True on every rank when ok is true on every rank (collective).
    bool AllOk(bool ok) const;
    /// Collects every rank's text on rank 0, in rank order (collective); others get nothing.
    std::vector<std::string> GatherToRoot(const std::string& mine) const;

private:
    bool m_started = false;
    int m_rank = 0;
    int m_size = 1;
};

}  // namespace ember
