// Heap allocation counter of the benchmark process (see allochook.cpp).
#ifndef BENCH_TS_MUX_BENCH_ALLOCHOOK_H
#define BENCH_TS_MUX_BENCH_ALLOCHOOK_H

unsigned long long BenchAllocationCount();
// False where the allocator cannot be replaced (sanitizer builds).
bool BenchAllocationCounting();

#endif
