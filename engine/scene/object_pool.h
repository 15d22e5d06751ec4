#pragma once
// The memory scene objects live in: a world's objects are carved out of large blocks that the
// world owns, instead of one heap allocation each. A million-cell fire grid is a million
// objects made in one frame; from blocks they cost neither the allocator's bookkeeping per
// object nor a fresh page for every few of them.
//
// Every block is aligned to its size and starts with a pointer to its pool, so an object's
// memory finds its way back to the right pool (objects are freed through a plain delete).
// Freed places are reused; blocks are returned when the pool (the world) ends, after every
// object is gone.
#include <cstddef>
#include <vector>

namespace engine {

class ObjectPool {
public:
    static constexpr size_t kBlockBytes = size_t(2) << 20;  // 2 MiB: one huge page where the system has them

    explicit ObjectPool(size_t itemBytes);
    ~ObjectPool();
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    void* Allocate();
    size_t ItemBytes() const { return m_itemBytes; }
    /// Gives back memory from Allocate of whichever pool it came from.
    static void Free(void* p);

private:
    struct Header {
        ObjectPool* pool;
    };
    struct FreeItem {
        FreeItem* next;
    };
    void NewBlock();

    size_t m_itemBytes;
    std::vector<void*> m_blocks;
    FreeItem* m_free = nullptr;
    char* m_next = nullptr;  ///< the unused rest of the newest block
    char* m_end = nullptr;
};

}  // namespace engine
