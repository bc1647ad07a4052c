// libFuzzer target over the TS parser. The input is a transport stream: every
// whole 188-byte packet is copied into a heap block of exactly 188 bytes (so
// AddressSanitizer sees any read past a packet) and parsed; every byte the
// reported records point at is read. Bytes after the last whole packet, when
// present, choose packet filters for a second pass over the same packets.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tslib/itsparser.h"

#include "tsparser.h"

namespace {

volatile uint32_t g_u32Sink;

void Touch(const uint8_t* p, uint32_t n)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
        sum += p[i];
    g_u32Sink = g_u32Sink + sum;
}

void TouchDescriptors(const T_TSDescriptor* p, uint16_t n)
{
    for (uint16_t i = 0; i < n; ++i)
        Touch(p[i].pData, p[i].u32Size);
}

// Reads everything a successful result points at.
void TouchResult(const T_TSParseResult& r)
{
    unsigned i = 0;
    if (r.u32DataType & ETS_DT_HEADER) {
        const T_TSHeaderInfo* h = static_cast<const T_TSHeaderInfo*>(r.ppData[i++]);
        Touch(h->pPacket, 188);
    }
    if (r.u32DataType & ETS_DT_ADAPTATION) {
        const T_TSAdaptationInfo* a = static_cast<const T_TSAdaptationInfo*>(r.ppData[i++]);
        Touch(a->pField, a->u32Size);
        if (a->pExtension)
            Touch(a->pExtension, a->u32ExtensionSize);
    }
    const void* pPayload = r.ppData[i];
    if (r.u32DataType & ETS_DT_PAT) {
        const T_TSPATInfo* p = static_cast<const T_TSPATInfo*>(pPayload);
        Touch(p->pSection, p->u32SectionSize);
        for (uint16_t k = 0; k < p->u16ProgramCount; ++k)
            g_u32Sink = g_u32Sink + p->pPrograms[k].u16PID;
    } else if (r.u32DataType & ETS_DT_PMT) {
        const T_TSPMTInfo* p = static_cast<const T_TSPMTInfo*>(pPayload);
        Touch(p->pSection, p->u32SectionSize);
        TouchDescriptors(p->pProgramDescriptors, p->u16ProgramDescriptorCount);
        for (uint16_t k = 0; k < p->u16StreamCount; ++k)
            TouchDescriptors(p->pStreams[k].pDescriptors, p->pStreams[k].u16DescriptorCount);
    } else if (r.u32DataType & ETS_DT_CAT) {
        const T_TSCATInfo* p = static_cast<const T_TSCATInfo*>(pPayload);
        Touch(p->pSection, p->u32SectionSize);
        for (uint16_t k = 0; k < p->u16CACount; ++k)
            g_u32Sink = g_u32Sink + p->pCAEntries[k].u16CAPID;
    } else if (r.u32DataType & ETS_DT_PES) {
        const T_TSPESInfo* p = static_cast<const T_TSPESInfo*>(pPayload);
        Touch(p->pPayload, p->u32PayloadLen);
        if (p->u8PesStart)
            Touch(p->pPes, p->u32PesHeaderLen);
    } else if (r.u32DataType & ETS_DT_PAYLOAD) {
        const T_TSPayloadData* p = static_cast<const T_TSPayloadData*>(pPayload);
        Touch(p->pData, p->u32Length);
    }
}

// A packet the parser calls plain (PlainPesKind) must get exactly the
// answer a reader that skips it assumes.
void CheckPlain(const uint8_t* p, uint32_t u32Kind, uint32_t u32Result, const T_TSParseResult& r)
{
    const T_TSPESInfo* pPes = r.u32PtrArrayLen == 8 ? static_cast<const T_TSPESInfo*>(r.ppData[1]) : nullptr;
    if (u32Result != ETS_OK || r.u32DataType != (ETS_DT_HEADER | ETS_DT_PES) || pPes == nullptr ||
        pPes->u8PesStart != 0 || pPes->pPayload != p + 4 || pPes->u32PayloadLen != 184 ||
        pPes->u32StreamKind != u32Kind - 1)
        __builtin_trap();
}

void ParseAll(CTSParser& objParser, const std::vector<std::unique_ptr<uint8_t[]>>& vecPackets)
{
    for (const auto& pPacket : vecPackets) {
        const uint8_t* p = pPacket.get();
        const bool bPlainShape = p[0] == 0x47 && !(p[1] & 0x40) && (p[3] & 0x30) == 0x10;
        const uint32_t u32Kind = bPlainShape ? objParser.PlainPesKind(uint16_t((p[1] << 8 | p[2]) & 0x1FFF)) : 0;
        T_TSParseResult r = {};
        const uint32_t u32Result = objParser.ParseTSPacket(p, 188, &r);
        if (u32Kind != 0)
            CheckPlain(p, u32Kind, u32Result, r);
        if (u32Result == ETS_OK)
            TouchResult(r);
    }
    T_TSPATInfo tPAT = {};
    if (objParser.GetPAT(&tPAT) == ETS_OK) {
        for (uint16_t k = 0; k < tPAT.u16ProgramCount; ++k)
            g_u32Sink = g_u32Sink + tPAT.pPrograms[k].u16ProgramNumber;
    }
    UInt16 u16Count = 0;
    T_TSPMTInfo** ppPMT = nullptr;
    if (objParser.GetPMT(&u16Count, &ppPMT) == ETS_OK) {
        // Only the parser's own arrays: pData and pSection point into
        // packets that may be gone.
        for (uint16_t k = 0; k < u16Count; ++k) {
            for (uint16_t s = 0; s < ppPMT[k]->u16StreamCount; ++s)
                g_u32Sink =
                    g_u32Sink + ppPMT[k]->pStreams[s].u16DescriptorCount + ppPMT[k]->pStreams[s].u16ElementaryPID;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pData, size_t i_size)
{
    std::vector<std::unique_ptr<uint8_t[]>> vecPackets;
    size_t nPackets = i_size / 188;
    for (size_t i = 0; i < nPackets; ++i) {
        vecPackets.emplace_back(new uint8_t[188]);
        memcpy(vecPackets.back().get(), i_pData + i * 188, 188);
    }

    CTSParser objParser;
    ParseAll(objParser, vecPackets);

    // Control bytes: 3 per filter entry {type, PID high, PID low}; the first
    // entry goes through Init, all of them through SetFilter.
    const uint8_t* pControl = i_pData + nPackets * 188;
    size_t nEntries = (i_size - nPackets * 188) / 3;
    if (nEntries == 0)
        return 0;
    std::vector<T_TSFilter> vecFilters;
    for (size_t i = 0; i < nEntries; ++i) {
        const uint8_t* p = pControl + 3 * i;
        vecFilters.push_back({uint32_t(p[0] % 11), uint16_t((p[1] << 8) | p[2])});
    }
    objParser.Init(&vecFilters[0]);
    ParseAll(objParser, vecPackets);
    objParser.SetFilter(vecFilters.data(), uint32_t(vecFilters.size()));
    ParseAll(objParser, vecPackets);
    // The record getters set their own filters.
    for (const auto& pPacket : vecPackets) {
        const T_TSRawHeader* pHeader = nullptr;
        const T_TSRawPES* pPes = nullptr;
        objParser.GetHeaderRecord(pPacket.get(), 188, &pHeader);
        objParser.GetPesHeaderRecord(vecFilters[0].u16Value, pPacket.get(), 188, &pPes);
    }
    return 0;
}
