#include "python/result_memory.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include "platform/render/worker_pool.h"

namespace {

// Below this a result is left to NumPy's own allocation: the C library keeps such blocks for reuse
// itself, and the faults of a small result cost little beside its render.
constexpr std::size_t kLargeBytes = std::size_t{4} << 20;
// Blocks are whole huge pages, aligned to one, so that the kernel can map them with huge pages and
// a block that is kept can be released to it huge page by huge page.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// How much is kept for reuse: enough for a few threads' frames in flight, never more than this.
constexpr std::size_t kKeptBlocks = 4;
constexpr std::size_t kKeptBytes = std::size_t{1} << 30;

struct Block {
    void* data;
    std::size_t capacity;
};

class BlockCache {
public:
    static BlockCache& Shared() {
        // Never destroyed: arrays may be freed while static objects are torn down at exit.
        static auto* cache = [] {
            auto* c = new BlockCache();
            // A child forked while another thread held the lock would find it held for ever.
            pthread_atfork([] { Shared().mutex_.lock(); }, [] { Shared().mutex_.unlock(); },
                           [] { Shared().mutex_.unlock(); });
            return c;
        }();
        return *cache;
    }

    void* Take(std::size_t size) {
        if (size < kLargeBytes) return std::malloc(size);
        const std::size_t capacity = RoundUp(size);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The smallest kept block that fits and wastes no more than a quarter of itself.
            auto best = kept_.end();
            for (auto it = kept_.begin(); it != kept_.end(); ++it)
                if (it->capacity >= capacity && it->capacity - size <= it->capacity / 4 &&
                    (best == kept_.end() || it->capacity < best->capacity))
                    best = it;
            if (best != kept_.end()) {
                const Block b = *best;
                kept_.erase(best);
                keptBytes_ -= b.capacity;
                inUse_.emplace(b.data, b.capacity);
                return b.data;
            }
        }
        void* data = MapBlock(capacity);
        // The kept blocks may be what stands in the way (a limit on the address space set since
        // they were kept, say): without them the mapping may succeed.
        if (!data && ReleaseKept()) data = MapBlock(capacity);
        if (!data) return nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        inUse_.emplace(data, capacity);
        return data;
    }

    void Give(void* data) {
        if (!data) return;
        Block b{data, 0};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = inUse_.find(data);
            if (it != inUse_.end()) {
                b.capacity = it->second;
                inUse_.erase(it);
            }
        }
        if (b.capacity == 0) {
            std::free(data);
            return;
        }
        if (KeepingCanStarveOthers()) {
            munmap(b.data, b.capacity);
            ReleaseKept();
            return;
        }
        // While it waits, the kernel may take its pages back when memory runs short (the next
        // writes then fault them in afresh); until then they serve again without a fault. Told
        // before the block is listed: once listed, another thread may take it and write.
        madvise(b.data, b.capacity, MADV_FREE);
        std::vector<Block> release;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            kept_.insert(kept_.begin(), b);  // newest first: the oldest go first
            keptBytes_ += b.capacity;
            while (kept_.size() > kKeptBlocks || keptBytes_ > kKeptBytes) {
                release.push_back(kept_.back());
                keptBytes_ -= kept_.back().capacity;
                kept_.pop_back();
            }
        }
        for (const Block& r : release) munmap(r.data, r.capacity);
    }

    // The block's capacity when it is one of ours, else 0.
    std::size_t CapacityOf(void* data) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = inUse_.find(data);
        return it == inUse_.end() ? 0 : it->second;
    }

private:
    // Unmaps every kept block; whether there was any.
    bool ReleaseKept() {
        std::vector<Block> release;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            release.swap(kept_);
            keptBytes_ = 0;
        }
        for (const Block& r : release) munmap(r.data, r.capacity);
        return !release.empty();
    }

    // Whether a block kept mapped could make another allocation of the process fail. Under a limit
    // on its address space or its data, or where the kernel charges every private mapping against
    // a fixed commit limit, a kept block holds bytes that no other allocation can have, and
    // NumPy's own allocations, which do not come here, have no way to ask for them back. Elsewhere
    // the kernel takes a kept block's pages back itself (MADV_FREE) when memory runs short.
    static bool KeepingCanStarveOthers() {
        for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
            rlimit limit{};
            if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return true;
        }
        return StrictOvercommit();
    }

    static bool StrictOvercommit() {
        const int fd = ::open("/proc/sys/vm/overcommit_memory", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        char mode = 0;
        const bool read = ::read(fd, &mode, 1) == 1;
        ::close(fd);
        return read && mode == '2';
    }

    static std::size_t RoundUp(std::size_t size) { return (size + kHugePage - 1) / kHugePage * kHugePage; }

    static void* MapBlock(std::size_t capacity) {
        // Mapped a huge page larger and trimmed to an aligned block.
        void* raw = mmap(nullptr, capacity + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) return nullptr;
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
        if (aligned > start) munmap(raw, aligned - start);
        const std::uintptr_t end = start + capacity + kHugePage;
        if (end > aligned + capacity) munmap(reinterpret_cast<void*>(aligned + capacity), end - (aligned + capacity));
        void* data = reinterpret_cast<void*>(aligned);
        madvise(data, capacity, MADV_HUGEPAGE);  // a hint: where the kernel has none, small pages serve
        return data;
    }

    std::mutex mutex_;
    std::unordered_map<void*, std::size_t> inUse_;
    std::vector<Block> kept_;
    std::size_t keptBytes_ = 0;
};

// NumPy's calls: no exception may leave them (running out of memory for the book-keeping is a null
// block, which NumPy reports as a MemoryError).
void* Malloc(void*, std::size_t size) noexcept {
    try {
        return BlockCache::Shared().Take(size);
    } catch (...) {
        return nullptr;
    }
}

void* Calloc(void*, std::size_t count, std::size_t size) noexcept { return std::calloc(count, size); }

void* Resize(void* data, std::size_t size) {
    BlockCache& cache = BlockCache::Shared();
    if (!data) return cache.Take(size);
    const std::size_t capacity = cache.CapacityOf(data);
    if (capacity == 0) return std::realloc(data, size);
    if (size <= capacity && size >= kLargeBytes) return data;
    void* moved = cache.Take(size);
    if (!moved) return nullptr;
    std::memcpy(moved, data, std::min(size, capacity));
    cache.Give(data);
    return moved;
}

void* Realloc(void*, void* data, std::size_t size) noexcept {
    try {
        return Resize(data, size);
    } catch (...) {
        return nullptr;
    }
}

void Free(void*, void* data, std::size_t) noexcept {
    try {
        BlockCache::Shared().Give(data);
    } catch (...) {
        // Only the list of kept blocks can fail to grow: the block then stays mapped, unused.
    }
}

PyDataMem_Handler kHandler = {"tintrix_result_memory", 1, {nullptr, Malloc, Calloc, Realloc, Free}};

// NumPy's C interface, for its memory handlers (pybind11 has none), taken once.
PyObject* Handler() {
    static PyObject* capsule = [] {
        if (_import_array() < 0) throw py::error_already_set();
        PyObject* c = PyCapsule_New(&kHandler, "mem_handler", nullptr);
        if (!c) throw py::error_already_set();
        return c;  // kept for the life of the process, as the arrays that name it may be
    }();
    return capsule;
}

// Our handler for what NumPy allocates while this lives, the caller's again after.
class HandlerInForce {
public:
    HandlerInForce() {
        PyObject* ours = Handler();  // before NumPy's table is read: this fills it
        before_ = PyDataMem_SetHandler(ours);
        if (!before_) throw py::error_already_set();
    }
    ~HandlerInForce() {
        if (PyObject* ours = PyDataMem_SetHandler(before_)) Py_DECREF(ours);
        else PyErr_Clear();
        Py_DECREF(before_);
    }
    HandlerInForce(const HandlerInForce&) = delete;
    HandlerInForce& operator=(const HandlerInForce&) = delete;

private:
    PyObject* before_ = nullptr;
};

}  // namespace

py::array NewResultArray(const py::dtype& dtype, const std::vector<py::ssize_t>& shape) {
    std::size_t bytes = static_cast<std::size_t>(dtype.itemsize());
    for (py::ssize_t n : shape) bytes *= static_cast<std::size_t>(n);
    if (bytes < kLargeBytes) return py::array(dtype, shape);
    HandlerInForce handler;
    return py::array(dtype, shape);
}

void FaultInResult(void* data, std::size_t bytes, int threads) {
#ifdef MADV_POPULATE_WRITE
    if (bytes < kLargeBytes) return;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::size_t pages = (bytes + kHugePage - 1) / kHugePage;
    const int workers = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), pages));
    RunOnWorkers(workers, [&](int worker) {
        // Worker w's share of the huge pages, by the block's own alignment.
        const std::uintptr_t from = start + pages * static_cast<std::size_t>(worker) / workers * kHugePage;
        const std::uintptr_t to = std::min(start + bytes, start + pages * static_cast<std::size_t>(worker + 1) / workers * kHugePage);
        if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);  // a hint: faults serve too
    });
#else
    (void)data, (void)bytes, (void)threads;
#endif
}
