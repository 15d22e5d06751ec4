#include "engine/core/zeroed_pages.h"

#include <sys/mman.h>

namespace engine {

// Anonymous private mappings are zero-filled and backed only on first touch (Linux, Android).
ZeroedPages::ZeroedPages(size_t bytes) {
    if (bytes == 0) return;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return;
    m_data = p;
    m_bytes = bytes;
}

ZeroedPages& ZeroedPages::operator=(ZeroedPages&& o) noexcept {
    if (this != &o) {
        Release();
        m_data = o.m_data;
        m_bytes = o.m_bytes;
        o.m_data = nullptr;
        o.m_bytes = 0;
    }
    return *this;
}

void ZeroedPages::Release() {
    if (m_data) munmap(m_data, m_bytes);
    m_data = nullptr;
    m_bytes = 0;
}

}  // namespace engine
