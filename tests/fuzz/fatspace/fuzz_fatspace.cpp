// Fuzz target: the FAT space counter reads any bytes as a file system; a
// read past the input fails. The counts must stay within the file system.
#include <cstdlib>
#include <cstring>

#include "fatspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pData, size_t i_u32Size)
{
    auto fnRead = [&](uint64_t i_u64Offset, uint8_t* o_pBuf, uint32_t i_u32Len) {
        if (i_u64Offset > i_u32Size || i_u32Len > i_u32Size - i_u64Offset)
            return false;
        memcpy(o_pBuf, i_pData + i_u64Offset, i_u32Len);
        return true;
    };
    T_FatSpace stSpace;
    if (ReadFatSpace(fnRead, &stSpace) && (stSpace.u64Free > stSpace.u64Clusters || stSpace.u32ClusterBytes < 512))
        abort();
    return 0;
}
