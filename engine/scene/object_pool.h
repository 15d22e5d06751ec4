#pragma once
// The memory scene objects live in: a world's objects are carved out of large blocks that the
// world owns, instead of one heap allocation each. A million-cell fire grid is a million
// objects made in one frame; from blocks they cost neither the allocator's bookkeeping per
// object nor a fresh page for every few of them.
//
// Every block is aligned to its size and starts with pointers to its pool and the pool's
// owner, so an object's memory finds its way back to the right pool (objects are freed through
// a plain delete) and an object finds its world without a word of its own.
// Freed places are reused; blocks are returned when the pool (the world) ends, after every
// object is gone.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class ObjectPool {
public:
    static constexpr size_t kBlockBytes = size_t(2) << 20;  // 2 MiB: few blocks, and a cheap mask to find one's header

    /// owner is what OwnerOf gives for this pool's items (the world, for its objects).
    explicit ObjectPool(size_t itemBytes, void* owner = nullptr);
    ~ObjectPool();
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    void* Allocate();
    size_t ItemBytes() const { return m_itemBytes; }
    /// Gives back memory from Allocate of whichever pool it came from.
    static void Free(void* p);
    /// The owner of the pool that memory from Allocate came from.
    static void* OwnerOf(const void* p) {
#if defined(__SANITIZE_ADDRESS__)
        return static_cast<const Header*>(static_cast<const void*>(static_cast<const char*>(p) - kPrefix))->owner;
#else
        return reinterpret_cast<const Header*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kBlockBytes - 1))->owner;
#endif
    }

private:
    struct Header {
        ObjectPool* pool;
        void* owner;
    };
    /// Under AddressSanitizer each item is an allocation of its own, with a header in front.
    static constexpr size_t kPrefix = 16;
    static_assert(sizeof(Header) <= kPrefix);
    struct FreeItem {
        FreeItem* next;
    };
    void NewBlock();

    size_t m_itemBytes;
    void* m_owner;
    std::vector<void*> m_blocks;
    FreeItem* m_free = nullptr;
    char* m_next = nullptr;  ///< the unused rest of the newest block
    char* m_end = nullptr;
};

}  // namespace engine
