// Counts every heap allocation of the benchmark process: malloc and its
// relatives are replaced by counting forwards to glibc's own entry points,
// which also catches operator new (libstdc++ calls malloc) and av_malloc
// (posix_memalign). Sanitizer builds keep their own allocator and count 0.
#include "allochook.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace {
std::atomic<unsigned long long> s_u64Allocations{0};
}

unsigned long long BenchAllocationCount()
{
    return s_u64Allocations.load(std::memory_order_relaxed);
}

bool BenchAllocationCounting()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    return true;
#endif
}

#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t n)
{
    s_u64Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}

void* calloc(size_t n, size_t m)
{
    s_u64Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, m);
}

void* realloc(void* p, size_t n)
{
    s_u64Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

void* memalign(size_t a, size_t n)
{
    s_u64Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(a, n);
}

void* aligned_alloc(size_t a, size_t n)
{
    return memalign(a, n);
}

int posix_memalign(void** o_pp, size_t a, size_t n)
{
    void* p = memalign(a, n);
    if (p == nullptr)
        return ENOMEM;
    *o_pp = p;
    return 0;
}
}
#endif
