// Scalar names and the result code of the base library, used in every
// interface of the system's own code.
#ifndef BASELIB_OSTYPES_H
#define BASELIB_OSTYPES_H

#include <cstdint>

typedef uint8_t Bool; // one byte: 0 false, 1 true
typedef uint8_t UInt8;
typedef uint16_t UInt16;
typedef uint32_t UInt32;
typedef uint64_t UInt64;
typedef int8_t SInt8;
typedef int16_t SInt16;
typedef int32_t SInt32;
typedef int64_t SInt64;

// 0 on success, otherwise the errno value of the failed system call.
typedef SInt32 OS_Error;
enum { OS_NoErr = 0 };

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#endif
