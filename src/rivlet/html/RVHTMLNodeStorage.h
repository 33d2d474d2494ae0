// How the element tree keeps its nodes: the lock of a node's child list, the allocator of child
// lists, and the blocks of nodes and lists kept on each thread for the next ones. Internal to the
// element tree (its header includes this one for the node's members).
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace quill::html_detail {

// The lock of a node's child list: one atomic flag. The reader takes a node's lock several times
// (to add a child, to find the last one, to walk the list, to let the children go) and always
// on its one thread, so the lock is nearly always free: then it costs an atomic exchange and a
// store, where a mutex costs two library calls and is five times the size. It is held only while
// a list is read, copied or changed (and for forEachChildNode's walk); a thread that finds it
// taken yields until it is free.
class RVHTMLNodeLock {
public:
    void lock() noexcept
    {
        if (taken_.test_and_set(std::memory_order_acquire))
            waitAndLock();
    }
    void unlock() noexcept { taken_.clear(std::memory_order_release); }

private:
    void waitAndLock() noexcept;

    std::atomic_flag taken_; // clear when made
};

// A kept first block of a child list, or nullptr; and whether `block` was kept.
void* takeKeptChildListBlock();
bool keepChildListBlock(void* block);

// The allocator of a node's child list. A list starts with room for FirstCapacity children,
// and the reader makes and lets go of one such block for nearly every element: the blocks let
// go are kept, a bounded number on each thread, for the next lists made there. Other sizes go
// to the heap.
template <class T>
struct RVChildListAllocator {
    using value_type = T;
    static constexpr std::size_t FirstCapacity = 4;

    RVChildListAllocator() = default;
    template <class U>
    RVChildListAllocator(const RVChildListAllocator<U>&)
    {
    }

    T* allocate(std::size_t count)
    {
        if (count == FirstCapacity)
            if (void* block = takeKeptChildListBlock())
                return static_cast<T*>(block);
        return std::allocator<T>().allocate(count);
    }
    void deallocate(T* block, std::size_t count)
    {
        if (count == FirstCapacity && keepChildListBlock(block))
            return;
        std::allocator<T>().deallocate(block, count);
    }
    friend bool operator==(const RVChildListAllocator&, const RVChildListAllocator&) { return true; }
};

// Blocks of `Size` bytes for objects of one kind (`Kind`), let go on this thread and kept (a
// bounded number) for the next ones made here: a document makes and drops elements and child
// lists by the hundred thousand, and large requests would make malloc sweep its lists of small
// free blocks first.
template <class Kind, std::size_t Size>
class ThreadBlocks {
public:
    // A kept block, or nullptr.
    static void* take()
    {
        if (gone())
            return nullptr;
        std::vector<void*>& blocks = pool().blocks;
        if (blocks.empty())
            return nullptr;
        void* block = blocks.back();
        blocks.pop_back();
        return block;
    }
    // Whether `block` (from ::operator new(Size)) was kept. One let go while the thread ends,
    // after its pool, is not.
    static bool keep(void* block)
    {
        if (gone())
            return false;
        std::vector<void*>& blocks = pool().blocks;
        if (blocks.size() >= MaximumKept)
            return false;
        blocks.push_back(block);
        return true;
    }

private:
    static constexpr std::size_t MaximumKept = 256;
    struct Pool {
        std::vector<void*> blocks;
        ~Pool()
        {
            gone() = true;
            for (void* block : blocks)
                ::operator delete(block);
        }
    };
    static bool& gone()
    {
        thread_local bool ended = false; // trivially destructible: readable to the thread's very end
        return ended;
    }
    static Pool& pool()
    {
        thread_local Pool kept;
        return kept;
    }
};

// The blocks of elements let go are kept for the next elements.
template <class T>
struct RecyclingAllocator {
    using value_type = T;
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "kept blocks come from plain operator new");

    RecyclingAllocator() = default;
    template <class U>
    RecyclingAllocator(const RecyclingAllocator<U>&)
    {
    }

    T* allocate(std::size_t count)
    {
        if (count == 1)
            if (void* block = ThreadBlocks<T, sizeof(T)>::take())
                return static_cast<T*>(block);
        return std::allocator<T>().allocate(count);
    }
    void deallocate(T* block, std::size_t count)
    {
        if (count == 1 && ThreadBlocks<T, sizeof(T)>::keep(block))
            return;
        std::allocator<T>().deallocate(block, count);
    }
    friend bool operator==(const RecyclingAllocator&, const RecyclingAllocator&) { return true; }
};

} // namespace quill::html_detail
