#include "engine/scene/object_pool.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace engine {

namespace {

constexpr size_t kAlign = alignof(std::max_align_t);

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

}  // namespace

ObjectPool::ObjectPool(size_t itemBytes, void* owner)
    : m_itemBytes(RoundUp(itemBytes < sizeof(FreeItem) ? sizeof(FreeItem) : itemBytes, alignof(void*))), m_owner(owner) {}

ObjectPool::~ObjectPool() {
    for (void* b : m_blocks) std::free(b);
}

void ObjectPool::NewBlock() {
    void* b = std::aligned_alloc(kBlockBytes, kBlockBytes);
    if (!b) throw std::bad_alloc();
    // No huge-page advice: on the shared virtual machines we measure on, faulting in fresh huge
    // pages for a million-cell build cost more than the small pages it saved (docs/performance.md).
    m_blocks.push_back(b);
    static_cast<Header*>(b)->pool = this;
    static_cast<Header*>(b)->owner = m_owner;
    m_next = static_cast<char*>(b) + RoundUp(sizeof(Header), kAlign);
    m_end = static_cast<char*>(b) + kBlockBytes;
}

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer every object gets an allocation of its own, so that a use after free
// is still caught.
void* ObjectPool::Allocate() {
    char* m = static_cast<char*>(::operator new(kPrefix + m_itemBytes));
    new (m) Header{this, m_owner};
    return m + kPrefix;
}
void ObjectPool::Free(void* p) {
    if (p) ::operator delete(static_cast<char*>(p) - kPrefix);
}
#else
void* ObjectPool::Allocate() {
    if (m_free) {
        FreeItem* f = m_free;
        m_free = f->next;
        return f;
    }
    if (size_t(m_end - m_next) < m_itemBytes) NewBlock();
    void* p = m_next;
    m_next += m_itemBytes;
    return p;
}

void ObjectPool::Free(void* p) {
    if (!p) return;
    auto* block = reinterpret_cast<Header*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kBlockBytes - 1));
    ObjectPool* pool = block->pool;
    FreeItem* f = static_cast<FreeItem*>(p);
    f->next = pool->m_free;
    pool->m_free = f;
}
#endif

}  // namespace engine
