// libFuzzer target over the playback parse handler. The input is a recorded
// transport stream as it may come from a removable disk: it is fed the way
// the playback controller feeds it (reads of 940 bytes, each in a heap block
// of exactly its size, the data type set to 3 before every call) through a
// fresh parse handler whose next handler reads every byte of every frame
// handed on and checks the frame stays within the handler's limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/parse_handler.h"
#include "common/send_handler.h"

#include "hi_audio_types.h"
#include "mpi_vdec.h"

namespace {

volatile uint32_t g_u32Sink;

void Touch(const void* i_p, uint32_t i_u32Len)
{
    const uint8_t* p = static_cast<const uint8_t*>(i_p);
    uint32_t u32Sum = 0;
    for (uint32_t i = 0; i < i_u32Len; ++i)
        u32Sum += p[i];
    g_u32Sink = g_u32Sink + u32Sum;
}

class CCheckingHandler : public CHandler
{
public:
    SInt32 process(UInt8* i_pu8Data, UInt32 i_u32Len, stDataDescInfo* io_pInfo) override
    {
        Touch(i_pu8Data, i_u32Len);
        if (io_pInfo->u32DataType == DATA_DESC_VIDEO_H264) {
            const VDEC_STREAM_S* pstAu = static_cast<const VDEC_STREAM_S*>(io_pInfo->pFrame);
            if (pstAu == nullptr || pstAu->u32Len == 0 || pstAu->u32Len >= CParseHandler::VIDEO_FRAME_MAX)
                abort();
            Touch(pstAu->pu8Addr, pstAu->u32Len);
        } else if (io_pInfo->u32DataType == DATA_DESC_AUDIO_PCM) {
            const AUDIO_FRAME_S* pstFrm = static_cast<const AUDIO_FRAME_S*>(io_pInfo->pFrame);
            if (pstFrm == nullptr || pstFrm->u32Len == 0 || pstFrm->u32Len > CParseHandler::CHANNEL_BUF_SIZE ||
                pstFrm->u32Len % 2 != 0)
                abort();
            Touch(pstFrm->pVirAddr[0], pstFrm->u32Len);
            Touch(pstFrm->pVirAddr[1], pstFrm->u32Len);
            UInt32 u32Rate = io_pInfo->u32SampleRate;
            if (u32Rate != 48000 && u32Rate != 96000 && u32Rate != 192000)
                abort();
        } else {
            abort();
        }
        return 1;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pu8Data, size_t i_u32Size)
{
    CParseHandler objParse(0);
    CCheckingHandler objNext;
    objParse.AddNextHandler(&objNext);
    stDataDescInfo stInfo = {DATA_DESC_TS, nullptr, 0};
    for (size_t u32Pos = 0; u32Pos < i_u32Size; u32Pos += 940) {
        size_t u32Take = i_u32Size - u32Pos < 940 ? i_u32Size - u32Pos : 940;
        std::unique_ptr<UInt8[]> pRead(new UInt8[u32Take]);
        memcpy(pRead.get(), i_pu8Data + u32Pos, u32Take);
        stInfo.u32DataType = DATA_DESC_TS;
        SInt32 s32Result = objParse.process(pRead.get(), static_cast<UInt32>(u32Take), &stInfo);
        if (s32Result != -1 && s32Result != static_cast<SInt32>(u32Take / 188 * 188))
            abort();
    }
    return 0;
}
