/*
 * Lets an ensemble treat its processes as one group: the constructor joins MPI and learns rank and
 * size, the collectives combine the ranks' results, and the destructor leaves. Without an mpirun
 * launch, or in a build without MPI, the group has one member and the collectives answer from
 * their own argument. Under MPI all ranks must make the collective calls in the same order, or
 * they wait for each other forever.
 */
#include "apps/ember/ensemble_mpi.h"

#include <cstdlib>

#ifdef EMBER_HAVE_MPI
#define OMPI_SKIP_MPICXX 1  // the C interface is all we use
#define MPICH_SKIP_MPICXX 1
#include <mpi.h>
#endif

namespace ember {

bool MpiGroup::Launched() {
    const char* size = std::getenv("OMPI_COMM_WORLD_SIZE");
    return size && *size;
}

#ifdef EMBER_HAVE_MPI

bool MpiGroup::Available() { return true; }

MpiGroup::MpiGroup() {
    if (!Launched()) return;
    int initialised = 0;
    // MPI_Init may run only once per process, hence the question first.
    MPI_Initialized(&initialised);
    if (!initialised) MPI_Init(nullptr, nullptr);
    m_started = true;
    MPI_Comm_rank(MPI_COMM_WORLD, &m_rank);
    MPI_Comm_size(MPI_COMM_WORLD, &m_size);
}

MpiGroup::~MpiGroup() {
    if (m_started) MPI_Finalize();
}

bool MpiGroup::AllOk(bool ok) const {
    if (!m_started) return ok;
    int mine = ok ? 1 : 0, all = 0;
    // The minimum of 1, 1, 0 is 0, so one failing rank makes AllOk false on all of them.
    MPI_Allreduce(&mine, &all, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    return all == 1;
}

std::vector<std::string> MpiGroup::GatherToRoot(const std::string& mine) const {
    if (!m_started) return {mine};
    // Lengths first, then the texts; a rank's partial sums stay far below 2 GB.
    const int length = int(mine.size());
    std::vector<int> lengths(size_t(m_size), 0), offsets(size_t(m_size), 0);
    MPI_Gather(&length, 1, MPI_INT, lengths.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
    std::string all;
    if (m_rank == 0) {
        long long total = 0;
        // Lengths 3, 0, 5 give offsets 0, 3, 3 and a total of 8; the empty text keeps its place in
        // rank order.
        for (int r = 0; r < m_size; ++r) {
            offsets[size_t(r)] = int(total);
            total += lengths[size_t(r)];
        }
        all.resize(size_t(total));
    }
    MPI_Gatherv(mine.data(), length, MPI_CHAR, all.data(), lengths.data(), offsets.data(), MPI_CHAR, 0, MPI_COMM_WORLD);
    std::vector<std::string> texts;
    if (m_rank == 0)
        for (int r = 0; r < m_size; ++r) texts.push_back(all.substr(size_t(offsets[size_t(r)]), size_t(lengths[size_t(r)])));
    return texts;
}

#else

bool MpiGroup::Available() { return false; }
MpiGroup::MpiGroup() = default;
MpiGroup::~MpiGroup() = default;
bool MpiGroup::AllOk(bool ok) const { return ok; }
std::vector<std::string> MpiGroup::GatherToRoot(const std::string& mine) const { return {mine}; }

#endif

}  // namespace ember
