#pragma once
// A block of zeroed memory whose pages the system hands out as they are first touched: a
// table sized for a whole large grid costs, in memory, only the pages its users reach.
// Reserved pages count nowhere until touched; untouched ones read as zero.
#include <cstddef>

namespace engine {

class ZeroedPages {
public:
    ZeroedPages() = default;
    /// bytes of zeroed memory, or an empty block when the system refuses them.
    explicit ZeroedPages(size_t bytes);
    ZeroedPages(const ZeroedPages&) = delete;
    ZeroedPages& operator=(const ZeroedPages&) = delete;
    ZeroedPages(ZeroedPages&& o) noexcept : m_data(o.m_data), m_bytes(o.m_bytes) {
        o.m_data = nullptr;
        o.m_bytes = 0;
    }
    ZeroedPages& operator=(ZeroedPages&& o) noexcept;
    ~ZeroedPages() { Release(); }

    void* Data() const { return m_data; }
    size_t Bytes() const { return m_bytes; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    void Release();

    void* m_data = nullptr;
    size_t m_bytes = 0;
};

}  // namespace engine
