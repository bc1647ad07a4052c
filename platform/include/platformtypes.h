// Scalar names of the stand-in's own code. They are spelled as the system's
// own scalar names (the same underlying types, so a unit that sees both
// agrees), but the stand-in depends on nothing of the system above it.
#ifndef PLATFORM_PLATFORMTYPES_H
#define PLATFORM_PLATFORMTYPES_H

#include <stdint.h>

typedef uint8_t Bool; // one byte: 0 false, 1 true
typedef uint8_t UInt8;
typedef uint16_t UInt16;
typedef uint32_t UInt32;
typedef uint64_t UInt64;
typedef int8_t SInt8;
typedef int16_t SInt16;
typedef int32_t SInt32;
typedef int64_t SInt64;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#endif
