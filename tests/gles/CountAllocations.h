// Replaces the global operator new and delete (include in ONE file of an executable): counts
// this thread's allocations, so a test or benchmark can show that a frame allocates nothing.
// Every form that pairs with a plain delete is replaced, so memory from one is always given back
// by its match (the sanitizer build checks that pairing).
#pragma once

#include <cstdlib>
#include <new>

// Only this thread's: the GL driver's worker threads allocate for themselves.
thread_local long g_allocations = 0;

namespace countalloc {
inline void* take(std::size_t n)
{
    ++g_allocations;
    return std::malloc(n ? n : 1);
}
} // namespace countalloc

// NOTE: these news are malloc and these deletes free; the compiler, seeing a delete inlined
// into free, would call them mismatched.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n)
{
    if (void* p = countalloc::take(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    if (void* p = countalloc::take(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return countalloc::take(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return countalloc::take(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

#pragma GCC diagnostic pop
