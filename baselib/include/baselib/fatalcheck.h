// Fatal check for broken contracts and failed set-up calls: prints the
// expression, source file, line and function, then aborts (the restarting
// watchdog treats that as a crash).
#ifndef BASELIB_FATALCHECK_H
#define BASELIB_FATALCHECK_H

[[noreturn]] void FatalCheckFailed(const char* i_pszExpr, const char* i_pszFile, unsigned i_u32Line,
                                   const char* i_pszFunction);

#define KIV_ASSERT(expr)                                           \
    do {                                                           \
        if (__builtin_expect(!(expr), 0))                          \
            FatalCheckFailed(#expr, __FILE__, __LINE__, __func__); \
    } while (0)

// The same check with the text to report given apart from the expression,
// where the report's wording is fixed (texts that tools and people match).
#define KIV_ASSERT_MSG(expr, text)                                \
    do {                                                          \
        if (__builtin_expect(!(expr), 0))                         \
            FatalCheckFailed(text, __FILE__, __LINE__, __func__); \
    } while (0)

#endif
