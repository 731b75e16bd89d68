/*
 * Replaces the global operator new and delete with malloc and free. While armed, it counts every
 * allocation and, separately, those whose caller's return address lies in this program's image
 * rather than in a shared library. The same caller test decides which allocation FailAllocation
 * makes throw, so allocations made by a shared library are never failed.
 */
#include "AllocationCounter.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> gCounting{false};
std::atomic<int> gAllocations{0};
std::atomic<int> gOwnAllocations{0};
std::atomic<int> gFailCountdown{0};

// True when the code at `address` belongs to this program rather than to a
// shared library.
bool IsOwnCode(void* address) {
    // The program's load base is looked up once, from the address of a function defined in this
    // file, and every later caller is compared against it.
    static void* const programBase = [] {
        Dl_info info{};
        return dladdr(reinterpret_cast<void*>(&fxtest::FailAllocation), &info) != 0 ? info.dli_fbase : nullptr;
    }();
    Dl_info info{};
    return dladdr(address, &info) != 0 && info.dli_fbase == programBase;
}
}  // namespace

namespace fxtest {
void CountAllocations(bool on) {
    // Arming resets both counts; disarming leaves them as they were so they can still be read.
    if (on) gAllocations = 0, gOwnAllocations = 0;
    gCounting = on;
}
int OwnAllocationsCounted() { return gOwnAllocations.load(); }
int AllocationsCounted() { return gAllocations.load(); }
void FailAllocation(int n) { gFailCountdown = n; }
}  // namespace fxtest

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
void* Allocate(std::size_t size, void* caller) {
    const bool counting = gCounting.load(std::memory_order_relaxed);
    const bool failing = gFailCountdown.load(std::memory_order_relaxed) > 0;
    if (counting) gAllocations.fetch_add(1, std::memory_order_relaxed);
    // The dladdr lookup is only paid while counting or failing is on.
    if (counting || failing) {
        const bool own = IsOwnCode(caller);
        if (own && counting) gOwnAllocations.fetch_add(1, std::memory_order_relaxed);
        // fetch_sub returns the old value. With n = 3, own allocations see 3, 2 and 1, and the
        // third one throws. That leaves the countdown at 0, which switches failing off.
        if (own && failing && gFailCountdown.fetch_sub(1) == 1) throw std::bad_alloc();
    }
    // A zero-byte request asks malloc for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size, __builtin_return_address(0)); }
void* operator new[](std::size_t size) { return Allocate(size, __builtin_return_address(0)); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
