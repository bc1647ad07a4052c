// The stand-in's own fatal check for broken contracts of its models: prints
// the expression and where it failed, then aborts.
#ifndef PLATFORM_PLATFORMASSERT_H
#define PLATFORM_PLATFORMASSERT_H

#include <stdio.h>
#include <stdlib.h>

#define PLATFORM_ASSERT(expr)                                                                                \
    do {                                                                                                     \
        if (__builtin_expect(!(expr), 0)) {                                                                  \
            fprintf(stderr, "stand-in check failed: %s (%s:%d, %s)\n", #expr, __FILE__, __LINE__, __func__); \
            abort();                                                                                         \
        }                                                                                                    \
    } while (0)

#endif
