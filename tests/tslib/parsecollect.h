// Test helper: runs a whole transport stream through the parser and gathers
// what it reported: programs, streams, and every PES packet with its time
// stamps and elementary-stream bytes.
#ifndef TESTS_TSLIB_PARSECOLLECT_H
#define TESTS_TSLIB_PARSECOLLECT_H

#include <cstdint>
#include <map>
#include <vector>

#include "tslib/itsparser.h"

// ParseWholeStream steps through the buffer in 188-byte packets and hands each one to a single
// parser instance, so whatever the parser carries from packet to packet stays in one place. Each
// result is copied at once into a ParsedTS: program maps under their program number,
// elementary-stream bytes under their PID, and adaptation fields in arrival order. Descriptor
// pointers are cleared on the way, so the returned value can be read after the parser is
// destroyed.
struct ParsedStream {
    uint8_t type = 0;
    uint32_t kind = 0;
    std::vector<T_TSDescriptor> descriptors; // pData not kept: it points into a packet
};

struct ParsedProgram {
    uint16_t number = 0;
    uint16_t pmtPid = 0;
    uint16_t pcrPid = 0;
    std::vector<T_TSDescriptor> descriptors;
    std::map<uint16_t, ParsedStream> streams; // by elementary PID
};

struct ParsedPes {
    uint8_t streamId = 0;
    uint8_t ptsDtsFlags = 0;
    uint64_t pts = 0;
    uint64_t dts = 0;
    uint16_t pesLength = 0;
    uint32_t headerLen = 0;
    uint32_t kind = 0;
    std::vector<uint8_t> es; // elementary-stream bytes up to the next start
};

struct ParsedTS {
    std::map<uint16_t, ParsedProgram> programs;     // by program number
    std::map<uint16_t, std::vector<ParsedPes>> pes; // by PID
    std::map<uint32_t, int> codes;                  // result code -> packets
    std::vector<T_TSAdaptationInfo> pcrFields;      // adaptation fields with a PCR
    // Filled together with pcrFields: entry n is the PID that carried pcrFields[n].
    std::vector<uint16_t> pcrPids;
    std::vector<T_TSAdaptationInfo> privateFields; // with the muxer's private data
    int packets = 0;
};

// Copies the n entries, then clears the pointer in the copies only; the sizes survive, so a test
// can check them but not the descriptor bytes. A count of 0 gives an empty vector.
inline std::vector<T_TSDescriptor> KeepDescriptors(const T_TSDescriptor* p, uint16_t n)
{
    std::vector<T_TSDescriptor> v(p, p + n);
    for (T_TSDescriptor& d : v)
        d.pData = nullptr;
    return v;
}

inline ParsedTS ParseWholeStream(const uint8_t* data, size_t len)
{
    ParsedTS out;
    ITSParser* parser = ITSParser::CreateTSParser();
    T_TSFilter all = {ETS_FT_ALL, 0xFFFF};
    parser->Init(&all);
    // There is no search for a sync byte, so data must begin on a packet boundary. A short tail is
    // ignored: 400 bytes give packets at 0 and 188, and the last 24 bytes are skipped.
    for (size_t off = 0; off + 188 <= len; off += 188) {
        T_TSParseResult r = {};
        uint32_t code = parser->ParseTSPacket(data + off, 188, &r);
        // Counted before the result check, so rejected packets show up here and the counts add up
        // to packets.
        out.codes[code]++;
        out.packets++;
        if (code != ETS_OK)
            continue;
        // ppData holds one entry per reported type, in the order header, adaptation field, then
        // table or PES. With an adaptation field and PES but no header, they sit at 0 and 1.
        unsigned i = 0;
        if (r.u32DataType & ETS_DT_HEADER)
            ++i;
        if (r.u32DataType & ETS_DT_ADAPTATION) {
            const T_TSAdaptationInfo* a = static_cast<const T_TSAdaptationInfo*>(r.ppData[i++]);
            if (a->u8PCRFlag) {
                out.pcrFields.push_back(*a);
                out.pcrPids.push_back(r.u16PID);
            }
            if (a->u32MuxPrivate)
                out.privateFields.push_back(*a);
        }
        if (r.u32DataType & ETS_DT_PMT) {
            const T_TSPMTInfo* pmt = static_cast<const T_TSPMTInfo*>(r.ppData[i]);
            ParsedProgram& prog = out.programs[pmt->u16ProgramNumber];
            prog.number = pmt->u16ProgramNumber;
            prog.pmtPid = r.u16PID;
            prog.pcrPid = pmt->u16PCRPID;
            prog.descriptors = KeepDescriptors(pmt->pProgramDescriptors, pmt->u16ProgramDescriptorCount);
            // A repeated PMT replaces the earlier one, so a stream it no longer lists disappears.
            prog.streams.clear();
            for (uint16_t s = 0; s < pmt->u16StreamCount; ++s) {
                const T_TSESEntry& es = pmt->pStreams[s];
                ParsedStream& ps = prog.streams[es.u16ElementaryPID];
                ps.type = es.u8StreamType;
                ps.kind = es.u32StreamKind;
                ps.descriptors = KeepDescriptors(es.pDescriptors, es.u16DescriptorCount);
            }
        }
        if (r.u32DataType & ETS_DT_PES) {
            const T_TSPESInfo* p = static_cast<const T_TSPESInfo*>(r.ppData[i]);
            std::vector<ParsedPes>& list = out.pes[r.u16PID];
            if (p->u8PesStart) {
                ParsedPes e;
                e.streamId = p->u8StreamId;
                e.ptsDtsFlags = p->u8PtsDtsFlags;
                e.pts = p->u64PTS;
                e.dts = p->u64DTS;
                e.pesLength = p->u16PesPacketLength;
                e.headerLen = p->u32PesHeaderLen;
                e.kind = p->u32StreamKind;
                e.es.assign(p->pPes + p->u32PesHeaderLen, p->pPayload + p->u32PayloadLen);
                list.push_back(e);
            } else if (!list.empty()) {
                // Continuation payload joins the newest PES of the same PID; bytes that arrive
                // before the first start are dropped.
                list.back().es.insert(list.back().es.end(), p->pPayload, p->pPayload + p->u32PayloadLen);
            }
        }
    }
    ITSParser::DestroyTSParser(&parser);
    return out;
}

#endif
