/*
 * Keeps one descriptor, one pending temporary and the first failure seen, and carries them from
 * Open through Write, or a library using the descriptor, to Commit. A recorded failure sticks:
 * later writes and the commit repeat its cause until the next Open clears it. Drop is the shared
 * undo path, run by the destructor, by a new Open and by a failed Commit.
 */
#include "engine/core/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace engine {

namespace fs = std::filesystem;

namespace {

// Atomic, so threads opening files at the same moment draw different numbers; the process id in
// the name separates processes.
std::atomic<uint64_t> g_temporaryCounter{0};

std::string Cause(int err) { return std::strerror(err); }

}  // namespace

OutputFile::~OutputFile() { Drop(); }

// After a successful Commit both the descriptor and the temporary name are cleared, so this does
// nothing. A released descriptor is not closed here, because its number may already belong to
// another file.
void OutputFile::Drop() {
    if (m_fd >= 0 && !m_released) ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

bool OutputFile::Fail(const std::string& cause, std::string& error) {
    if (m_failure.empty()) m_failure = cause;
    error = "cannot write " + m_path;
    error += ": ";
    error += m_failure;
    return false;
}

bool OutputFile::Open(const std::string& path, std::string& error) {
    Drop();
    m_path = path;
    m_failure.clear();
    m_released = false;
    if (path.empty()) return Fail("no file name", error);
    std::error_code ec;
    // A link is followed so that the rename replaces the file it names, not the link.
    fs::path target = path;
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }
    m_target = target.string();
    struct stat st {};
    if (::stat(m_target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return Fail("is a folder", error);
        // No O_CREAT, since the target exists. m_temporary stays empty, which later tells Commit
        // to skip the rename.
        m_fd = ::open(m_target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
        if (m_fd < 0) return Fail(Cause(errno), error);
        return true;
    }
    const fs::path folder = target.parent_path();
    const std::string base = target.filename().string();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "." + base;
        name += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(g_temporaryCounter++);
        const std::string temporary = (folder / name).string();
        // O_EXCL refuses a name already taken instead of opening that file. Only that refusal is
        // retried, with the next counter value; other errors end the loop at once.
        m_fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_temporary = temporary;
            return true;
        }
        if (errno != EEXIST) return Fail(Cause(errno), error);
    }
    return Fail("no free temporary name", error);
}

bool OutputFile::Write(const void* data, size_t size, std::string& error) {
    if (!m_failure.empty()) return Fail(m_failure, error);
    if (m_fd < 0 || m_released) return Fail("not open", error);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // A write may accept fewer bytes than asked, so the loop goes on with the rest.
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(Cause(errno), error);
        }
        if (n == 0) return Fail("no space written", error);
        p += n;
        size -= size_t(n);
    }
    return true;
}

int OutputFile::ReleaseFd() {
    m_released = true;
    return m_fd;
}

void OutputFile::MarkFailed(const std::string& cause) {
    if (m_failure.empty()) m_failure = cause;
}

bool OutputFile::Commit(std::string& error, bool closedOk) {
    if (m_fd < 0 && m_failure.empty()) return Fail("not open", error);
    if (!closedOk) MarkFailed("the file could not be closed");
    if (m_fd >= 0 && !m_released && ::close(m_fd) != 0) MarkFailed(Cause(errno));
    // Cleared before Drop can run, so the descriptor is not closed twice.
    m_fd = -1;
    if (!m_failure.empty()) {
        std::string cause = m_failure;
        Drop();
        return Fail(cause, error);
    }
    if (!m_temporary.empty()) {
        if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
            // Read before Drop, whose unlink may overwrite errno.
            const std::string cause = Cause(errno);
            Drop();
            return Fail(cause, error);
        }
        m_temporary.clear();
    }
    return true;
}

bool WriteFileWhole(const std::string& path, std::string_view text, std::string& error) {
    OutputFile file;
    return file.Open(path, error) && file.Write(text, error) && file.Commit(error);
}

}  // namespace engine
