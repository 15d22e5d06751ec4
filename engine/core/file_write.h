#pragma once
// Output files written whole or not at all. Every file a run writes (dumps, reports, pictures,
// time-lapses, ensemble outputs, shards, sound mixes) goes through here: the bytes go to a
// temporary name in the target's own folder, every write and the close are checked, and only
// then is the temporary renamed over the target. A run that fails part-way (a full disk, a
// quota, a folder that vanished) leaves the previous file in place and no stray temporary, and
// reports "cannot write PATH".
//
// A target that exists and is not a regular file (/dev/null, /dev/stdout, a FIFO) is written
// in place, still checked through its close: it cannot be replaced by a rename. A symbolic
// link is followed, so the file it names is replaced and the link stays.
#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  ///< an uncommitted file is dropped: the temporary is removed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Opens a temporary next to path. False with error "cannot write PATH: cause".
    bool Open(const std::string& path, std::string& error);
    /// Appends bytes; false with error once any write has failed.
    bool Write(const void* data, size_t size, std::string& error);
    bool Write(std::string_view text, std::string& error) { return Write(text.data(), text.size(), error); }
    /// The open descriptor, for libraries that write through one themselves (the file stays
    /// ours to close unless ReleaseFd() is called).
    int Fd() const { return m_fd; }
    /// Hands the descriptor to a library that closes it; the caller reports that close's
    /// outcome through Commit(closedOk).
    int ReleaseFd();
    /// Records a failure seen by a library writing through Fd().
    void MarkFailed(const std::string& cause);
    /// Closes (checked) and renames the temporary over the target. False with error when any
    /// write, the close or the rename failed; the target is then untouched.
    bool Commit(std::string& error, bool closedOk = true);
    const std::string& Path() const { return m_path; }
    /// The first failure seen ("" while all is well).
    const std::string& Failure() const { return m_failure; }

private:
    bool Fail(const std::string& cause, std::string& error);
    void Drop();

    std::string m_path;       ///< the target as the caller named it (used in messages)
    std::string m_target;     ///< what the rename replaces (symbolic links followed)
    std::string m_temporary;  ///< empty when the target is written in place
    std::string m_failure;    ///< first failure seen, empty while all is well
    int m_fd = -1;
    bool m_released = false;
};

/// Writes text to path whole through an OutputFile; on failure returns false and sets error
/// to "cannot write PATH: cause".
bool WriteFileWhole(const std::string& path, std::string_view text, std::string& error);

}  // namespace engine
