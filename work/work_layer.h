// One layer of the work grid: a flat array held either in private heap memory or in a named
// shared block that other running instances open by name.
#pragma once
#include <cstddef>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "platform/shared_memory.h"

template <class T>
class WorkLayer {
public:
    WorkLayer() = default;
    WorkLayer(const WorkLayer&) = delete;
    WorkLayer& operator=(const WorkLayer&) = delete;
    ~WorkLayer() { release(); }

    T* data() const { return data_; }
    size_t count() const { return count_; }
    bool empty() const { return data_ == nullptr; }
    T& operator[](size_t i) const { return data_[i]; }
    // The named block behind the layer (empty for a heap layer).
    const SharedMemory& mapping() const { return shared_; }

    // Heap memory for `count` elements, not cleared. Returns 1, or 0 (layer empty) when the
    // memory cannot be had.
    int alloc(size_t count)
    {
        release();
        if (count == 0 || count > SIZE_MAX / sizeof(T)) return 0;
        heap_.reset(new (std::nothrow) T[count]);
        if (!heap_) return 0;
        data_ = heap_.get();
        count_ = count;
        return 1;
    }

    // The named block `name` for `count` elements: made (and zeroed) when missing, opened when
    // another instance holds it. Returns the shm_map result (kShmOk = 1).
    int map(std::string_view name, size_t count, ShmMode mode)
    {
        release();
        if (count == 0 || count > SIZE_MAX / sizeof(T)) return kShmFailed;
        int rc = shm_map(shared_, name, count * sizeof(T), mode);
        if (rc != kShmOk) return rc;
        data_ = static_cast<T*>(shared_.data);
        count_ = count;
        return kShmOk;
    }

    // Exchanges the memory of two layers (a layer built beside the held one takes its place).
    void swap(WorkLayer& other) noexcept
    {
        std::swap(heap_, other.heap_);
        std::swap(shared_, other.shared_);
        std::swap(data_, other.data_);
        std::swap(count_, other.count_);
    }

    // Frees the heap memory, or unmaps the block (removing its name when no other process holds it).
    void release()
    {
        heap_.reset();
        shm_release(shared_);
        data_ = nullptr;
        count_ = 0;
    }

private:
    std::unique_ptr<T[]> heap_;
    SharedMemory shared_;
    T* data_ = nullptr;
    size_t count_ = 0;
};
