// The floats of an image in memory. A resize leaves the new values unset rather than zeroing them:
// a render writes every value of its result anyway, and zeroing a UHD frame first is a pass over
// 130 MB on one thread before the render's own. Whoever resizes one writes every value it added;
// assign, insert and push_back set what they are given, as for any vector.
#pragma once
#include <memory>
#include <new>
#include <vector>

template <class T>
class UnsetOnResize : public std::allocator<T> {
public:
    template <class U>
    struct rebind {
        using other = UnsetOnResize<U>;
    };
    UnsetOnResize() = default;
    template <class U>
    UnsetOnResize(const UnsetOnResize<U>&) noexcept {}

    // Default-initialised (left unset for a float), where the standard allocator value-initialises;
    // a value given is constructed as the standard allocator constructs it.
    template <class U>
    void construct(U* p) noexcept(noexcept(::new (static_cast<void*>(p)) U)) {
        ::new (static_cast<void*>(p)) U;
    }
};

using PixelBuffer = std::vector<float, UnsetOnResize<float>>;
