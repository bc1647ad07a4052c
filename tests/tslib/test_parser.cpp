// The TS parser against packets built byte by byte: one table of packet
// sequences with the result each packet must give, then the interface
// operations around it.
#include <cstdarg>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tslib/itsparser.h"

#include "parsetsbuild.h"
#include "tsparser.h"

namespace {

// Drives the parser with packets made by builder helpers and compares return codes, record types
// and decoded fields. PacketTable lists cases as sequences of Step; EveryStepGivesItsResult plays
// each on a fresh CTSParser and hands the last result to the case's check. The tests after it
// cover arguments, stored tables, full decoding of descriptors, adaptation fields and PES headers,
// the record getters and logging. Parser state builds up from packet to packet: a PAT makes the
// PMT PID known and the PMT makes the elementary PIDs known, so tables come first wherever PES
// data has to be decoded.
const uint16_t PMT_PID = 0x100;
const uint16_t VIDEO_PID = 0x200;
const uint16_t AAC_PID = 0x201;
const uint16_t LPCM_PID = 0x202;
// Marks a step whose record types are not compared; the return code still is.
const uint32_t ANY_TYPE = 0xFFFFFFFF;

// One program, number 1, with its PMT on PMT_PID. The section fits into one packet, so the first
// packet is the whole table.
Bytes StdPat()
{
    return PsiPackets(0, Pat({{1, PMT_PID}}))[0];
}

// Three streams with the PCR on the video PID. programInfo fills the program descriptor loop and
// must stay short: only the first packet is returned, so a section running into a second one would
// be cut.
Bytes StdPmt(const Bytes& programInfo = Bytes())
{
    return PsiPackets(
        PMT_PID, Pmt(1, VIDEO_PID, programInfo, {{0x1B, VIDEO_PID, {}}, {0x0F, AAC_PID, {}}, {0x80, LPCM_PID, {}}}))[0];
}

// PCR-carrying adaptation field body (flags and PCR) as the muxer writes it.
Bytes PcrField(uint64_t base, uint16_t ext)
{
    // The 33-bit base is spread over four bytes plus the top bit of the fifth; 0x7E fills the six
    // reserved bits, and the 9-bit extension takes the rest. Base 87000 with extension 0 gives
    // 0x10, then 00 00 A9 EC 7E 00.
    return {0x10,
            uint8_t(base >> 25),
            uint8_t(base >> 17),
            uint8_t(base >> 9),
            uint8_t(base >> 1),
            uint8_t(((base & 1) << 7) | 0x7E | ((ext >> 8) & 1)),
            uint8_t(ext)};
}

// Start of an H.264 access unit: a PES header with both stamps, a start code and an access unit
// delimiter. The PCR equals the DTS. The adaptation field takes 8 bytes with its length byte,
// leaving 180 for the payload.
Bytes VideoPacket(uint64_t pts = 90000, uint64_t dts = 87000)
{
    return TsPacket(VIDEO_PID, true, Concat(PesHeader(0xE0, pts, dts), {0, 0, 0, 1, 9, 0xF0}), true, PcrField(dts, 0));
}

// A PMT whose section is exactly 300 bytes: 16 bytes of header, PCR_PID,
// program_info_length and CRC, then 24 streams with a 6-byte descriptor
// (11 bytes each) and 4 without (5 bytes each).
Bytes LongPmtSection()
{
    std::vector<EsDef> streams;
    // PIDs run from 0x300 to 0x31B, which the table below checks on the last stream.
    for (uint16_t i = 0; i < 28; ++i)
        streams.push_back({0x0F, uint16_t(0x300 + i), {}});
    // A language descriptor: tag, length 4, three letters and the audio type, so 6 bytes in all.
    for (uint16_t i = 0; i < 24; ++i)
        streams[i].descriptors = {0x0A, 0x04, 'e', 'n', 'g', 0};
    return Pmt(1, 0x300, Bytes(), streams);
}

// Helper over the parse result's pointer array.
template <typename T> const T* Rec(const T_TSParseResult& r, unsigned i)
{
    // The caller gives the index and must know which records come earlier: PES is record 1 behind
    // a header, but record 2 when an adaptation field was reported too. Past the end the result is
    // null; index 2 needs an array length of at least 12.
    return i * 4 < r.u32PtrArrayLen ? static_cast<const T*>(r.ppData[i]) : nullptr;
}

// One packet and what parsing it must give.
struct Step {
    Bytes packet;
    uint32_t code;
    uint32_t dataType;
};

Step Ok(const Bytes& p, uint32_t dataType = ANY_TYPE)
{
    return {p, ETS_OK, dataType};
}
// The record types are left unchecked for a packet that is refused; a case that cares about them
// looks in its check.
Step Err(const Bytes& p, uint32_t code)
{
    return {p, code, ANY_TYPE};
}

// A sequence for one parser. init serves as an optional value: when empty, the parser keeps the
// filter it was constructed with, and when filled, the first entry is used. check runs once, after
// the last step, and sees that step's result alone; through the parser argument it can also ask
// for the stored tables.
struct Case {
    const char* name;
    std::vector<T_TSFilter> init; // Init with this entry when not empty
    std::vector<Step> steps;
    std::function<void(CTSParser&, const T_TSParseResult&)> check;
};

// Works on its own copy, so a shared packet stays intact for later cases.
Bytes With(Bytes p, size_t at, uint8_t value)
{
    p[at] = value;
    return p;
}

// Builds the whole table. A case does not depend on its neighbours, while the steps within a case
// do depend on their order. The two masks name the usual results of a PES packet, without and with
// an adaptation field.
std::vector<Case> PacketTable()
{
    const uint32_t HP = ETS_DT_HEADER | ETS_DT_PES;
    const uint32_t HAP = ETS_DT_HEADER | ETS_DT_ADAPTATION | ETS_DT_PES;
    std::vector<Case> v;

    // A transport packet must begin with 0x47.
    v.push_back({"sync byte", {}, {Err(With(StdPat(), 0, 0x48), ETS_ERR_NOT_TS)}, nullptr});
    // The filter would let any header through, yet the null PID is turned away first.
    v.push_back({"null PID whatever the filter",
                 {{ETS_FT_HEADER, 0xFFFF}},
                 {Err(TsPacket(0x1FFF, false, Bytes(184, 0)), ETS_ERR_NULL_PACKET)},
                 nullptr});
    v.push_back({"elementary packet before any PAT", {}, {Err(VideoPacket(), ETS_ERR_NO_PAT)}, nullptr});
    // The PAT names only the PMT's PID, so the error changes from "no PAT" to "no PMT".
    v.push_back(
        {"elementary packet after the PAT only", {}, {Ok(StdPat()), Err(VideoPacket(), ETS_ERR_NO_PMT)}, nullptr});
    v.push_back({"PAT then PMT then video",
                 {},
                 {Ok(StdPat(), ETS_DT_HEADER | ETS_DT_PAT), Ok(StdPmt(), ETS_DT_HEADER | ETS_DT_PMT),
                  Ok(VideoPacket(123456, 120000), HAP)},
                 [](CTSParser&, const T_TSParseResult& r) {
                     EXPECT_EQ(r.u16PID, VIDEO_PID);
                     // Three records of 4 each: header, adaptation field and PES.
                     EXPECT_EQ(r.u32PtrArrayLen, 12u);
                     const T_TSAdaptationInfo* a = Rec<T_TSAdaptationInfo>(r, 1);
                     ASSERT_NE(a, nullptr);
                     EXPECT_EQ(a->u8PCRFlag, 1);
                     EXPECT_EQ(a->u64PCRBase, 120000u);
                     // The full clock value is base times 300 plus extension; the extension is 0
                     // here.
                     EXPECT_EQ(a->u64PCR, 120000u * 300);
                     const T_TSPESInfo* p = Rec<T_TSPESInfo>(r, 2);
                     ASSERT_NE(p, nullptr);
                     EXPECT_EQ(p->u32StreamKind, ETS_SK_H264);
                     EXPECT_EQ(p->u8PesStart, 1);
                     EXPECT_EQ(p->u8StreamId, 0xE0);
                     EXPECT_EQ(p->u8PtsDtsFlags, 3);
                     EXPECT_EQ(p->u64PTS, 123456u);
                     EXPECT_EQ(p->u64DTS, 120000u);
                     // 9 fixed bytes, 5 for the PTS and 5 for the DTS.
                     EXPECT_EQ(p->u32PesHeaderLen, 19u);
                     // On a unit start the payload pointer and length still include the PES
                     // header; the elementary data begins u32PesHeaderLen bytes further on.
                     EXPECT_EQ(p->pPayload, p->pPes);
                     EXPECT_EQ(p->u32PayloadLen, 188u - 4 - 8);
                     // Offset 19 skips the PES header, and 4 more skip the start code.
                     EXPECT_EQ(p->pPes[p->u32PesHeaderLen + 4], 9); // access unit delimiter
                 }});
    v.push_back({"unknown PID after the tables",
                 {},
                 {Ok(StdPat()), Ok(StdPmt()), Err(TsPacket(0x300, true, Bytes(10, 0)), ETS_ERR_UNKNOWN_PACKET)},
                 nullptr});
    v.push_back(
        {"PID 2 is never parsed", {}, {Err(TsPacket(2, true, Bytes(20, 0)), ETS_ERR_NOT_IMPLEMENTED)}, nullptr});
    // The result structure is reused between steps, so the check proves that a refused packet
    // clears the record types left by the PAT.
    v.push_back({"PAT filter drops other PIDs",
                 {{ETS_FT_PAT, 0}},
                 {Ok(StdPat(), ETS_DT_PAT), Err(StdPmt(), ETS_ERR_NOT_FILTERED)},
                 [](CTSParser&, const T_TSParseResult& r) { EXPECT_EQ(r.u32DataType, ETS_DT_NULL); }});
    // No table is needed when just the header is wanted: the video packet is accepted as the very
    // first one.
    v.push_back({"header filter reports the header alone",
                 {{ETS_FT_HEADER, 0xFFFF}},
                 {Ok(VideoPacket(), ETS_DT_HEADER), Ok(StdPat(), ETS_DT_HEADER)},
                 [](CTSParser&, const T_TSParseResult& r) {
                     const T_TSHeaderInfo* h = Rec<T_TSHeaderInfo>(r, 0);
                     ASSERT_NE(h, nullptr);
                     EXPECT_EQ(r.u32PtrArrayLen, 4u);
                     EXPECT_EQ(h->u16PID, 0);
                     EXPECT_EQ(h->u8PayloadUnitStartIndicator, 1);
                     EXPECT_EQ(h->u8AdaptationFieldControl, 1);
                     EXPECT_EQ(h->u32Length, 4u);
                 }});
    // 4 header bytes, the length byte, one byte of flags and 182 of stuffing make exactly 188, so
    // no payload is left.
    Bytes adaptOnly = TsPacket(VIDEO_PID, false, Bytes(), true, Concat({0x80}, Bytes(182, 0xFF)), 7);
    v.push_back({"adaptation-only packet under the full filter",
                 {},
                 {Ok(adaptOnly, ETS_DT_HEADER | ETS_DT_ADAPTATION)},
                 [](CTSParser&, const T_TSParseResult& r) {
                     const T_TSHeaderInfo* h = Rec<T_TSHeaderInfo>(r, 0);
                     const T_TSAdaptationInfo* a = Rec<T_TSAdaptationInfo>(r, 1);
                     ASSERT_TRUE(h && a);
                     EXPECT_EQ(h->u8AdaptationFieldControl, 2);
                     EXPECT_EQ(h->u8ContinuityCounter, 7);
                     EXPECT_EQ(a->u8AdaptationFieldLength, 183);
                     // The size counts the length byte as well: 183 + 1.
                     EXPECT_EQ(a->u32Size, 184u);
                     EXPECT_EQ(a->u8DiscontinuityIndicator, 1);
                 }});
    // The PAT packet has no adaptation field, so there is nothing to report. The video packet has
    // one and passes without any tables.
    v.push_back({"adaptation filter",
                 {{ETS_FT_ADAPTATION, 0xFFFF}},
                 {Err(StdPat(), ETS_ERR_NOT_REQUIRED), Ok(VideoPacket(), ETS_DT_ADAPTATION)},
                 nullptr});

    // The pointer field leaves room for 183 section bytes in the first packet; the other 117
    // arrive in the second.
    std::vector<Bytes> longPmt = PsiPackets(0x300, LongPmtSection());
    v.push_back({"300-byte PMT joined across two packets",
                 {},
                 {Ok(PsiPackets(0, Pat({{1, 0x300}}))[0]), Err(longPmt[0], ETS_ERR_NEED_NEXT),
                  Ok(longPmt[1], ETS_DT_HEADER | ETS_DT_PMT)},
                 [](CTSParser&, const T_TSParseResult& r) {
                     const T_TSPMTInfo* p = Rec<T_TSPMTInfo>(r, 1);
                     ASSERT_NE(p, nullptr);
                     EXPECT_EQ(p->u32SectionSize, 300u);
                     EXPECT_EQ(p->u16StreamCount, 28);
                     EXPECT_EQ(p->pStreams[27].u16ElementaryPID, 0x31B);
                     EXPECT_EQ(p->pStreams[0].u16DescriptorCount, 1);
                     EXPECT_EQ(p->pStreams[0].pDescriptors[0].u32Tag, 0x0Au);
                 }});

    // A PES header of 193 bytes (a 127-byte extension field and stuffing)
    // cannot fit into one packet.
    Bytes longExt = {0x01, 0x80 | 127};
    longExt.insert(longExt.end(), 127, 0x55);
    // Equal stamps are written as a PTS alone, so the header is 9 + 5 + 129 + 50 = 193 bytes. The
    // first packet takes 184 of them and the last 9 open the second.
    Bytes longPes = Concat(PesHeader(0xE0, 5000, 5000, 0x01, longExt, 0, 50), Bytes(200, 0x42));
    Bytes pes1 = TsPacket(VIDEO_PID, true, Bytes(longPes.begin(), longPes.begin() + 184));
    Bytes pes2 = TsPacket(VIDEO_PID, false, Bytes(longPes.begin() + 184, longPes.begin() + 368));
    Bytes pes3 = TsPacket(VIDEO_PID, false, Bytes(184, 0x43));
    // After the join the parser must go back to plain packets: the third one reports its own 184
    // bytes and no unit start.
    v.push_back({"PES header joined across packets, then ordinary continuation",
                 {},
                 {Ok(StdPat()), Ok(StdPmt()), Err(pes1, ETS_ERR_NEED_NEXT), Ok(pes2, HP), Ok(pes3, HP)},
                 [](CTSParser&, const T_TSParseResult& r) {
                     const T_TSPESInfo* p = Rec<T_TSPESInfo>(r, 1);
                     ASSERT_NE(p, nullptr);
                     EXPECT_EQ(p->u8PesStart, 0);
                     EXPECT_EQ(p->u32PayloadLen, 184u);
                     EXPECT_EQ(p->pPayload[0], 0x43);
                 }});
    // Same packets, stopped at the join, to look at the joined record itself.
    v.push_back({"joined PES header record",
                 {},
                 {Ok(StdPat()), Ok(StdPmt()), Err(pes1, ETS_ERR_NEED_NEXT), Ok(pes2, HP)},
                 [](CTSParser&, const T_TSParseResult& r) {
                     const T_TSPESInfo* p = Rec<T_TSPESInfo>(r, 1);
                     ASSERT_NE(p, nullptr);
                     EXPECT_EQ(p->u8PesStart, 1);
                     EXPECT_EQ(p->u64PTS, 5000u);
                     EXPECT_EQ(p->u8PtsDtsFlags, 2);
                     EXPECT_EQ(p->u8PesExtensionFlag, 1);
                     EXPECT_EQ(p->u8PesExtensionFlag2, 1);
                     EXPECT_EQ(p->u8PesExtensionFieldLength, 127);
                     EXPECT_EQ(p->u32PesHeaderLen, 9u + 5 + 129 + 50);
                     // Both payloads together, 2 times 184, with the header included.
                     EXPECT_EQ(p->u32PayloadLen, 368u);
                     EXPECT_EQ(p->pPes[p->u32PesHeaderLen], 0x42);
                 }});

    Bytes pat = StdPat();
    // Index 20 is the final byte of the CRC.
    size_t crcLast = 5 + 16 - 1; // header, pointer_field, 12 section bytes + 4 CRC
    v.push_back({"CRC flip", {}, {Err(With(pat, crcLast, pat[crcLast] ^ 0x01), ETS_ERR_CRC)}, nullptr});
    // The bytes after section_length hold at least 5 of header and 4 of CRC, so 9 is the smallest
    // possible value and 8 falls just short.
    v.push_back({"section_length 8", {}, {Err(PsiPackets(0, Section(0, 1, Bytes(), 0, 8))[0], ETS_ERR_DATA)}, nullptr});
    // One above 1021, the largest section_length allowed for these tables.
    v.push_back({"section_length 1022",
                 {},
                 {Err(PsiPackets(0, Section(0, 1, Bytes(4, 0), 0, 1022))[0], ETS_ERR_DATA)},
                 nullptr});
    // A correct section with the PMT's table_id, sent on the PAT's PID.
    v.push_back({"table_id other than expected",
                 {},
                 {Err(PsiPackets(0, Section(2, 1, Bytes(4, 0)))[0], ETS_ERR_FAILED)},
                 nullptr});

    std::vector<EsDef> kinds;
    const uint8_t types[] = {0x01, 0x02, 0x03, 0x04, 0x0F, 0x10, 0x11, 0x1B, 0x42, 0x80, 0x06};
    // The elements are single bytes, so sizeof gives their number. Each type gets its own PID,
    // which puts type 0x04 on 0x203, the PID of the last step.
    for (uint16_t i = 0; i < sizeof(types); ++i)
        kinds.push_back({types[i], uint16_t(0x200 + i), {}});
    v.push_back({"stream kinds",
                 {},
                 {Ok(StdPat()), Ok(PsiPackets(PMT_PID, Pmt(1, 0x200, Bytes(), kinds))[0]),
                  Ok(TsPacket(0x203, false, Bytes(184, 1)), HP)},
                 [](CTSParser& parser, const T_TSParseResult& r) {
                     EXPECT_EQ(Rec<T_TSPESInfo>(r, 1)->u32StreamKind, ETS_SK_MPEG2_AUDIO);
                     // Kinds in the order of the types above. 0x80 and 0x06 have no kind of their
                     // own and give 0.
                     const uint32_t expected[] = {1, 2, 3, 4, 5, 6, 7, 10, 11, 0, 0};
                     UInt16 count = 0;
                     T_TSPMTInfo** pmts = nullptr;
                     ASSERT_EQ(parser.GetPMT(&count, &pmts), 0u);
                     ASSERT_EQ(count, 1);
                     ASSERT_EQ(pmts[0]->u16StreamCount, 11);
                     for (int i = 0; i < 11; ++i)
                         EXPECT_EQ(pmts[0]->pStreams[i].u32StreamKind, expected[i]) << i;
                 }});
    // The PID is a known AAC stream; it is stream_id 0xBE that marks the packet as padding.
    v.push_back({"padding PES",
                 {},
                 {Ok(StdPat()), Ok(StdPmt()),
                  Err(TsPacket(AAC_PID, true, {0, 0, 1, 0xBE, 0, 10, 0xFF, 0xFF}), ETS_ERR_PADDING_PES)},
                 nullptr});
    // Tag 9, length 4, system 0x1234, then the PID below three reserved bits: 0xE500 & 0x1FFF =
    // 0x500.
    Bytes caDesc = {0x09, 0x04, 0x12, 0x34, 0xE5, 0x00};
    // The same packet is sent twice. Between the two, a second PMT replaces the first and brings
    // the CA descriptor, so PID 0x500 turns from unknown into an ECM PID.
    v.push_back({"CA PID only once a CA descriptor was seen",
                 {},
                 {Ok(StdPat()), Ok(StdPmt()), Err(TsPacket(0x500, true, Bytes(8, 0)), ETS_ERR_UNKNOWN_PACKET),
                  Ok(StdPmt(caDesc)), Err(TsPacket(0x500, true, Bytes(8, 0)), ETS_ERR_ECM_PACKET)},
                 nullptr});
    // Program number 0 in a PAT names the network PID instead of a PMT.
    v.push_back({"network PID",
                 {},
                 {Ok(PsiPackets(0, Pat({{0, 0x10}, {1, PMT_PID}}))[0]),
                  Err(TsPacket(0x10, true, Bytes(8, 0)), ETS_ERR_NIT_PACKET)},
                 nullptr});

    // Bounds: nothing is read outside the packet, adaptation field, PES
    // header or section.
    v.push_back({"adaptation_field_length past the packet",
                 {},
                 {Err(With(TsPacket(VIDEO_PID, false, Bytes(), true, Bytes(183, 0xFF)), 4, 184), ETS_ERR_DATA)},
                 nullptr});
    // The field has room for its flags byte alone, but the flag announces six more bytes.
    v.push_back({"PCR flag in a 1-byte adaptation field",
                 {},
                 {Err(TsPacket(VIDEO_PID, true, Bytes(10, 0), true, {0x10}), ETS_ERR_DATA)},
                 nullptr});
    // Flags and length byte leave 183 - 2 = 181 bytes in the largest field, so a length of 182
    // cannot be right.
    v.push_back({"private data longer than 181",
                 {},
                 {Err(TsPacket(VIDEO_PID, false, Bytes(), true, Concat({0x02, 182}, Bytes(181, 0))), ETS_ERR_FAILED)},
                 nullptr});
    // A PTS takes 5 bytes while the header declares 2. More bytes do follow in the packet, so the
    // check has to use the declared header length and not the packet's end.
    Bytes shortHdr = {0, 0, 1, 0xE0, 0, 0, 0x80, 0x80, 0x02, 0x21, 0x00, 0, 0, 0, 1};
    v.push_back({"PTS flag with a 2-byte header data length",
                 {},
                 {Ok(StdPat()), Ok(StdPmt()), Err(TsPacket(VIDEO_PID, true, shortHdr), ETS_ERR_DATA)},
                 nullptr});
    // ES_info_length says 8, but 4 descriptor bytes remain. With the 4 CRC bytes the sum would be
    // exactly 8, so the limit must be the end of the section body, before the CRC.
    Bytes pmtBody = {0xE2, 0x00, 0xF0, 0x00, 0x1B, 0xE2, 0x00, 0xF0, 0x08, 0x0A, 0x02, 'e', 'n'};
    v.push_back({"ES_info_length past the section",
                 {},
                 {Ok(StdPat()), Err(PsiPackets(PMT_PID, Section(2, 1, pmtBody))[0], ETS_ERR_DATA)},
                 nullptr});
    Bytes badLoop = {0x0A, 0x05, 'e', 'n'}; // claims 5 body bytes, has 2
    // Unlike the case before, the loop length of 4 is right and only the descriptor inside it is
    // wrong. The PMT is therefore accepted and the stream kept, with no descriptors listed.
    v.push_back({"descriptor loop that does not add up",
                 {},
                 {Ok(StdPat()), Ok(PsiPackets(PMT_PID, Pmt(1, 0x200, Bytes(), {{0x1B, 0x200, badLoop}}))[0],
                                   ETS_DT_HEADER | ETS_DT_PMT)},
                 [](CTSParser&, const T_TSParseResult& r) {
                     const T_TSPMTInfo* p = Rec<T_TSPMTInfo>(r, 1);
                     ASSERT_EQ(p->u16StreamCount, 1);
                     EXPECT_EQ(p->pStreams[0].u16ESInfoLength, 4);
                     EXPECT_EQ(p->pStreams[0].u16DescriptorCount, 0);
                 }});
    Bytes catBody = {0x09, 0x04, 0x4A, 0xFF, 0xE7, 0x00, // CA: system 0x4AFF, EMM PID 0x700
                     0x0A, 0x02, 'x',  'y',              // other tag: skipped
                     0x09, 0x05, 0x01, 0x00, 0xE7, 0x01, 0x00};
    // The CAT comes on PID 1 and needs no PAT. Two entries come out of three descriptors; the last
    // one carries an extra byte, hence its length of 5.
    v.push_back({"CAT with CA descriptors",
                 {},
                 {Ok(PsiPackets(1, Section(1, 0xFFFF, catBody, 3))[0], ETS_DT_HEADER | ETS_DT_CAT)},
                 [](CTSParser&, const T_TSParseResult& r) {
                     const T_TSCATInfo* c = Rec<T_TSCATInfo>(r, 1);
                     ASSERT_NE(c, nullptr);
                     EXPECT_EQ(c->u8TableId, 1);
                     EXPECT_EQ(c->u8VersionNumber, 3);
                     EXPECT_EQ(c->u8CurrentNextIndicator, 1);
                     ASSERT_EQ(c->u16CACount, 2);
                     EXPECT_EQ(c->pCAEntries[0].u32DescriptorTag, 9u);
                     EXPECT_EQ(c->pCAEntries[0].u16CASystemId, 0x4AFF);
                     EXPECT_EQ(c->pCAEntries[0].u16CAPID, 0x700);
                     EXPECT_EQ(c->pCAEntries[1].u8DescriptorLength, 5);
                     EXPECT_EQ(c->pCAEntries[1].u16CAPID, 0x701);
                 }});
    // Two body bytes hold the system id but not the PID behind it.
    v.push_back({"CAT with a CA descriptor too short for its fields",
                 {},
                 {Err(PsiPackets(1, Section(1, 0xFFFF, {0x09, 0x02, 0x4A, 0xFF}))[0], ETS_ERR_INVALID_PARAM)},
                 nullptr});
    // The second PMT must not displace the streams of the first: PID 0x200 is sent after both
    // tables and still has to be recognised.
    v.push_back({"two programs keep their streams",
                 {},
                 {Ok(PsiPackets(0, Pat({{1, 0x100}, {2, 0x101}}))[0]),
                  Ok(PsiPackets(0x100, Pmt(1, 0x200, Bytes(), {{0x1B, 0x200, {}}}))[0]),
                  Ok(PsiPackets(0x101, Pmt(2, 0x210, Bytes(), {{0x03, 0x210, {}}}))[0]),
                  Ok(TsPacket(0x200, false, Bytes(184, 0)), HP), Ok(TsPacket(0x210, false, Bytes(184, 0)), HP)},
                 nullptr});
    return v;
}

TEST(TSParserTable, EveryStepGivesItsResult)
{
    for (const Case& c : PacketTable()) {
        SCOPED_TRACE(c.name);
        // A new parser for each case, so no tables or filters carry over.
        CTSParser objParser;
        if (!c.init.empty()) {
            ASSERT_EQ(objParser.Init(&c.init[0]), 0u);
        }
        // Shared by the steps on purpose: anything a step fails to reset shows up in the next
        // comparison.
        T_TSParseResult tResult = {};
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& s = c.steps[i];
            // The parser is told 188 below, so a packet of another size would be read past its end
            // or be malformed.
            ASSERT_EQ(s.packet.size(), 188u);
            EXPECT_EQ(objParser.ParseTSPacket(s.packet.data(), 188, &tResult), s.code);
            if (s.dataType != ANY_TYPE) {
                EXPECT_EQ(tResult.u32DataType, s.dataType);
            }
        }
        if (c.check)
            c.check(objParser, tResult);
    }
}

// A reader may skip the packets PlainPesKind names: it must name them only
// while the parser would give nothing but their bare payload.
TEST(TSParser, PlainPesKindNamesOnlyPacketsThatNeedNoParsing)
{
    // A unit start whose PES header goes on in the next packet: 5 bytes of
    // it behind a stuffing adaptation field.
    Bytes adapt(178, 0xFF);
    // No flags and 177 bytes of stuffing: 4 + 1 + 178 leaves 5 bytes for the payload.
    adapt[0] = 0x00;
    const Bytes split = TsPacket(VIDEO_PID, true, {0, 0, 1, 0xE0, 0}, true, adapt);
    // Its payload also completes the split header. The byte read as header length is 0x55, so the
    // header ends after 9 + 85 = 94 bytes, well within the 189 collected.
    const Bytes cont = TsPacket(VIDEO_PID, false, Bytes(184, 0x55));
    const T_TSFilter tPes = {ETS_FT_PES, VIDEO_PID};
    const T_TSFilter tAll = {ETS_FT_ALL, ETS_ANY_PID};
    // kind 0 means "must be parsed". Otherwise it is the stream kind plus one, which keeps a known
    // stream of unknown kind (1) apart from that 0. While a header is being joined on the video
    // PID, the AAC PID gives 0 too.
    const struct {
        const char* name;
        std::vector<Bytes> before;
        const T_TSFilter* filter; // set after the packets when not null
        uint16_t pid;
        uint32_t kind;
    } cases[] = {
        {"no tables yet", {}, nullptr, VIDEO_PID, 0},
        {"PAT only", {StdPat()}, nullptr, VIDEO_PID, 0},
        {"H.264 stream", {StdPat(), StdPmt()}, nullptr, VIDEO_PID, ETS_SK_H264 + 1},
        {"AAC stream", {StdPat(), StdPmt()}, nullptr, AAC_PID, ETS_SK_AAC_ADTS + 1},
        {"LPCM stream", {StdPat(), StdPmt()}, nullptr, LPCM_PID, ETS_SK_UNKNOWN + 1},
        {"PMT PID", {StdPat(), StdPmt()}, nullptr, PMT_PID, 0},
        {"PAT PID", {StdPat(), StdPmt()}, nullptr, 0, 0},
        {"PID no table names", {StdPat(), StdPmt()}, nullptr, 0x300, 0},
        {"PES header being joined", {StdPat(), StdPmt(), split}, nullptr, AAC_PID, 0},
        {"joined PES header done", {StdPat(), StdPmt(), split, cont}, nullptr, VIDEO_PID, ETS_SK_H264 + 1},
        {"PES filter", {StdPat(), StdPmt()}, &tPes, VIDEO_PID, 0},
        {"all again", {StdPat(), StdPmt()}, &tAll, VIDEO_PID, ETS_SK_H264 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ITSParser* pParser = ITSParser::CreateTSParser();
        T_TSParseResult tResult = {};
        // Return codes are not compared here; the state the packets leave behind is what the case
        // is about.
        for (const Bytes& p : c.before)
            pParser->ParseTSPacket(p.data(), 188, &tResult);
        if (c.filter != nullptr) {
            // Set after the tables, because a PES filter is accepted only for a PID the tables
            // have named.
            ASSERT_EQ(pParser->SetFilter(c.filter, 1), 0u);
        }
        const uint32_t u32Kind = pParser->PlainPesKind(c.pid);
        EXPECT_EQ(u32Kind, c.kind);
        // A non-zero answer is a promise, so it is tested by parsing such a packet after all.
        if (u32Kind != 0) {
            // The answer a reader that skips the packet takes for granted.
            const Bytes p = TsPacket(c.pid, false, Bytes(184, 0x33));
            ASSERT_EQ(pParser->ParseTSPacket(p.data(), 188, &tResult), 0u);
            EXPECT_EQ(tResult.u32DataType, uint32_t(ETS_DT_HEADER | ETS_DT_PES));
            const T_TSPESInfo* pPes = Rec<T_TSPESInfo>(tResult, 1);
            ASSERT_NE(pPes, nullptr);
            EXPECT_EQ(pPes->u8PesStart, 0);
            EXPECT_EQ(pPes->u32StreamKind, u32Kind - 1);
            // The payload points into the caller's packet, right behind the 4-byte header, so the
            // packet must outlive the use of the record.
            EXPECT_EQ(pPes->pPayload, p.data() + 4);
            EXPECT_EQ(pPes->u32PayloadLen, 184u);
        }
        ITSParser::DestroyTSParser(&pParser);
    }
}

TEST(TSParser, RejectsBadArguments)
{
    CTSParser objParser;
    T_TSParseResult tResult = {};
    Bytes p = StdPat();
    // One byte short, then a null packet, then a null result: all three give code 6.
    EXPECT_EQ(objParser.ParseTSPacket(p.data(), 187, &tResult), 6u);
    EXPECT_EQ(objParser.ParseTSPacket(nullptr, 188, &tResult), 6u);
    EXPECT_EQ(objParser.ParseTSPacket(p.data(), 188, nullptr), 6u);

    // Filter type, value and the code Init must return. For type 0, 0x2000 lies one above the
    // largest 13-bit PID and is refused, whereas 0xFFFF is accepted.
    const struct {
        T_TSFilter filter;
        uint32_t code;
    } inits[] = {{{5, 1}, 18}, {{8, 0x100}, 3}, {{10, 0}, 6},    {{0, 0x2000}, 6},
                 {{4, 5}, 18}, {{6, 1}, 0},     {{7, 0x200}, 0}, {{0, 0xFFFF}, 0}};
    for (const auto& t : inits)
        EXPECT_EQ(objParser.Init(&t.filter), t.code) << t.filter.u32FilterType << "/" << t.filter.u16Value;
    // The last accepted entry, type 0 with 0xFFFF, stays in force, and the table packets below
    // rely on it.
    EXPECT_EQ(objParser.Init(nullptr), 6u);

    // Array filters are checked against what the tables taught.
    T_TSFilter tPes = {ETS_FT_PES, VIDEO_PID};
    // No table has named the video PID yet, so the filter is refused; the same entry is accepted
    // below, once PAT and PMT have been parsed. The refusal leaves the earlier filter working.
    EXPECT_EQ(objParser.SetFilter(&tPes, 1), 18u);
    EXPECT_EQ(objParser.SetFilter(nullptr, 1), 6u);
    ASSERT_EQ(objParser.ParseTSPacket(p.data(), 188, &tResult), 0u);
    Bytes pmt = StdPmt();
    ASSERT_EQ(objParser.ParseTSPacket(pmt.data(), 188, &tResult), 0u);
    T_TSFilter aFilters[] = {{ETS_FT_PES, VIDEO_PID}, {ETS_FT_PAT, 0}};
    EXPECT_EQ(objParser.SetFilter(aFilters, 2), 0u);
    Bytes v = VideoPacket();
    ASSERT_EQ(objParser.ParseTSPacket(v.data(), 188, &tResult), 0u);
    // Under this filter the header record is not reported, although the packet has one.
    EXPECT_EQ(tResult.u32DataType, (uint32_t)ETS_DT_PES);
    // The PMT's PID matches neither of the two filters.
    ASSERT_EQ(objParser.ParseTSPacket(pmt.data(), 188, &tResult), 16u);

    EXPECT_STREQ(TSParserGetErrorInfo(99), "");
    EXPECT_STREQ(TSParserGetErrorInfo(24), "TS packet data error.");
    EXPECT_STREQ(TSParserGetErrorInfo(0), "Opertaion is successful.");
    EXPECT_STREQ(TSParserGetVersion(), "xx:1.B2_TS");
}

TEST(TSParser, KeepsTheLastPATAndOnePMTPerProgram)
{
    ITSParser* pParser = ITSParser::CreateTSParser();
    ASSERT_NE(pParser, nullptr);
    T_TSPATInfo tPAT = {};
    UInt16 u16Count = 0;
    T_TSPMTInfo** ppPMT = nullptr;
    // Asking before any table has arrived has its own codes, 20 for the PAT and 21 for the PMT; a
    // null argument gives 6.
    EXPECT_EQ(pParser->GetPAT(&tPAT), 20u);
    EXPECT_EQ(pParser->GetPAT(nullptr), 6u);
    EXPECT_EQ(pParser->GetPMT(&u16Count, &ppPMT), 21u);
    EXPECT_EQ(pParser->GetPMT(nullptr, &ppPMT), 6u);

    T_TSParseResult tResult = {};
    // The PIDs fall while the program numbers rise, so PAT order and PID order can be told apart.
    Bytes pat = PsiPackets(0, Pat({{1, 0x120}, {2, 0x110}}, 7))[0];
    Bytes pmt = PsiPackets(0x120, Pmt(1, 0x200, Bytes(), {{0x1B, 0x200, {}}}))[0];
    ASSERT_EQ(pParser->ParseTSPacket(pat.data(), 188, &tResult), 0u);
    ASSERT_EQ(pParser->ParseTSPacket(pmt.data(), 188, &tResult), 0u);
    ASSERT_EQ(pParser->GetPAT(&tPAT), 0u);
    EXPECT_EQ(tPAT.u16TransportStreamId, 7);
    ASSERT_EQ(tPAT.u16ProgramCount, 2);
    EXPECT_EQ(tPAT.pPrograms[1].u16ProgramNumber, 2);
    EXPECT_EQ(tPAT.pPrograms[1].u16PID, 0x110);
    // section_length is 17: 5 header bytes, two programs of 4 and 4 of CRC. The three bytes in
    // front of it count as well.
    EXPECT_EQ(tPAT.u32SectionSize, 3u + 17);

    ASSERT_EQ(pParser->GetPMT(&u16Count, &ppPMT), 0u);
    // Both programs are listed although one PMT has arrived. A caller has to expect empty entries
    // and can tell them by a section size of 0.
    ASSERT_EQ(u16Count, 2);
    // In PID order: 0x110 has not arrived, 0x120 has.
    EXPECT_EQ(ppPMT[0]->u32SectionSize, 0u);
    EXPECT_EQ(ppPMT[0]->u16StreamCount, 0);
    EXPECT_EQ(ppPMT[1]->u16ProgramNumber, 1);
    EXPECT_EQ(ppPMT[1]->u16PCRPID, 0x200);
    EXPECT_EQ(ppPMT[1]->u16StreamCount, 1);
    EXPECT_EQ(ITSParser::DestroyTSParser(&pParser), 0u);
    // Destroying goes through the pointer's address and resets it to null.
    EXPECT_EQ(pParser, nullptr);
}

TEST(TSParser, DecodesDescriptors)
{
    Bytes progInfo = {0x09, 0x04, 0x12, 0x34, 0xE5, 0x00, // CA: system 0x1234, PID 0x500
                      0x05, 0x04, 'H',  'D',  'M',  'V'}; // registration: kept raw
    // 0xE3 is 111 00011 in binary: three constraint flags, then 3 in the lower five bits. 0xC0
    // sets the still-picture and 24-hour flags.
    Bytes esInfo = {0x28, 0x04, 100,  0xE3, 40,   0xC0,   // AVC: High, set0-2, flags 3, level 4.0
                    0x9A, 0x04, 0xAB, 0xCD, 0x11, 0x22,   // private 154
                    0x28, 0x02, 77,   0x00};              // AVC too short for its body
    CTSParser objParser;
    T_TSParseResult tResult = {};
    Bytes pat = StdPat();
    Bytes pmt = PsiPackets(PMT_PID, Pmt(1, VIDEO_PID, progInfo, {{0x1B, VIDEO_PID, esInfo}}))[0];
    ASSERT_EQ(objParser.ParseTSPacket(pat.data(), 188, &tResult), 0u);
    ASSERT_EQ(objParser.ParseTSPacket(pmt.data(), 188, &tResult), 0u);
    const T_TSPMTInfo* p = Rec<T_TSPMTInfo>(tResult, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->u16ProgramInfoLength, 12);
    ASSERT_EQ(p->u16ProgramDescriptorCount, 2);
    const T_TSDescriptor& ca = p->pProgramDescriptors[0];
    EXPECT_EQ(ca.u32Tag, 9u);
    EXPECT_EQ(ca.u32Size, 6u);
    // 5 bytes of packet header and pointer field, then 12 section bytes up to the first
    // descriptor. The data is referenced in the caller's packet, not copied, so pmt has to stay
    // alive while the records are read.
    EXPECT_EQ(ca.pData, pmt.data() + 5 + 12);
    EXPECT_EQ(ca.u16CASystemId, 0x1234);
    EXPECT_EQ(ca.u16CAPid, 0x500);
    EXPECT_EQ(ca.u8Length, 4);
    // The descriptor's first four bytes, high byte first: tag, length and system id.
    EXPECT_EQ(ca.u32HeadWord, 0x09041234u);
    EXPECT_EQ(p->pProgramDescriptors[1].u32Tag, 5u);
    EXPECT_EQ(p->pProgramDescriptors[1].u8Length, 0); // not decoded

    ASSERT_EQ(p->u16StreamCount, 1);
    const T_TSESEntry& es = p->pStreams[0];
    ASSERT_EQ(es.u16DescriptorCount, 3);
    const T_TSDescriptor& avc = es.pDescriptors[0];
    EXPECT_EQ(avc.u8ProfileIdc, 100);
    EXPECT_EQ(avc.u8ConstraintSet0, 1);
    EXPECT_EQ(avc.u8ConstraintSet1, 1);
    EXPECT_EQ(avc.u8ConstraintSet2, 1);
    EXPECT_EQ(avc.u8AVCCompatibleFlags, 3);
    EXPECT_EQ(avc.u8LevelIdc, 40);
    EXPECT_EQ(avc.u8AVCStillPresent, 1);
    EXPECT_EQ(avc.u8AVC24HourPicture, 1);
    const T_TSDescriptor& vbr = es.pDescriptors[1];
    EXPECT_EQ(vbr.u16VbrValue, 0xABCD);
    EXPECT_EQ(vbr.u8VbrByte1, 0x11);
    EXPECT_EQ(vbr.u8VbrByte2, 0x22);
    const T_TSDescriptor& shortAvc = es.pDescriptors[2];
    // A descriptor too short to decode is still listed with its tag and size; the decoded fields
    // stay 0.
    EXPECT_EQ(shortAvc.u32Tag, 40u);
    EXPECT_EQ(shortAvc.u32Size, 4u);
    EXPECT_EQ(shortAvc.u8ProfileIdc, 0); // its body would pass the descriptor
}

TEST(TSParser, DecodesEveryAdaptationField)
{
    Bytes af = {0xFF}; // every flag
    // A base with bit 32 set, so losing the topmost bit would be noticed.
    Bytes pcr = PcrField(0x1ABCDEF01ULL, 0x123);
    // Skips the flags byte of PcrField, since the 0xFF above already announces both clocks. The
    // fields must follow in the order of their flags.
    af.insert(af.end(), pcr.begin() + 1, pcr.end());
    Bytes opcr = PcrField(77, 5);
    af.insert(af.end(), opcr.begin() + 1, opcr.end());
    af.push_back(0xFD);                                                     // splice_countdown -3
    af.insert(af.end(), {7, 0x00, 0xC0 | 0x3F, 1, 0xA1, 0xB2, 0xC3, 0xD4}); // muxer private data
    // Three flags in the top bits, then the window offset 0x1234 below its valid bit and the
    // 22-bit rate 0x056789 below two reserved bits.
    Bytes ext = {0xE0, 0x80 | 0x12, 0x34, 0xC0 | 0x05, 0x67, 0x89};         // ltw valid, piecewise
    Bytes splice;
    PutTimeStamp(splice, 0x3, 0x123456789ULL); // splice_type 3
    ext.insert(ext.end(), splice.begin(), splice.end());
    // 1 + 2 + 3 + 5 = 11 bytes; the length byte does not count itself.
    af.push_back(uint8_t(ext.size()));
    af.insert(af.end(), ext.begin(), ext.end());
    // The fields take 34 bytes, so 149 of stuffing fill the field up to 183.
    Bytes p = TsPacket(VIDEO_PID, false, Bytes(), true, Concat(af, Bytes(183 - af.size(), 0xFF)));

    CTSParser objParser;
    T_TSParseResult tResult = {};
    ASSERT_EQ(objParser.ParseTSPacket(p.data(), 188, &tResult), 0u);
    const T_TSAdaptationInfo* a = Rec<T_TSAdaptationInfo>(tResult, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->u8RandomAccessIndicator, 1);
    EXPECT_EQ(a->u8ESPriorityIndicator, 1);
    EXPECT_EQ(a->u64PCRBase, 0x1ABCDEF01ULL);
    EXPECT_EQ(a->u16PCRExtension, 0x123);
    EXPECT_EQ(a->u64PCR, 0x1ABCDEF01ULL * 300 + 0x123);
    EXPECT_EQ(a->u64OPCR, 77u * 300 + 5);
    // Kept as the raw byte: -3 reads as 0xFD unless the caller converts it to a signed type.
    EXPECT_EQ(a->u8SpliceCountdown, 0xFD);
    EXPECT_EQ(a->u8TransportPrivateDataLength, 7);
    // The array starts behind the length byte, so index 3 is the first byte of the 32-bit value.
    EXPECT_EQ(a->au8TransportPrivateData[3], 0xA1);
    EXPECT_EQ(a->u32MuxPrivate, 1u);
    EXPECT_EQ(a->u8MuxScrambled, 1);
    EXPECT_EQ(a->u8MuxValuePresent, 1);
    EXPECT_EQ(a->u8MuxPosition, 1);
    EXPECT_EQ(a->u32MuxValue, 0xA1B2C3D4u);
    EXPECT_EQ(a->u8ExtensionLength, ext.size());
    EXPECT_EQ(a->u8LtwFlag, 1);
    EXPECT_EQ(a->u8PiecewiseRateFlag, 1);
    EXPECT_EQ(a->u8SeamlessSpliceFlag, 1);
    EXPECT_EQ(a->u8LtwValidFlag, 1);
    EXPECT_EQ(a->u16LtwOffset, 0x1234);
    EXPECT_EQ(a->u32PiecewiseRate, 0x056789u);
    EXPECT_EQ(a->u8SpliceType, 3);
    EXPECT_EQ(a->u64DTSNextAU, 0x123456789ULL);
    // The top three bits of the 33-bit stamp, here 4.
    EXPECT_EQ(a->u8DTSNextAU32to30, 0x123456789ULL >> 30);
}

TEST(TSParser, DecodesEveryPESHeaderField)
{
    Bytes extra;
    // ESCR: base 0x1F0F0F0F0, extension 0x55
    uint64_t base = 0x1F0F0F0F0ULL;
    // The base is cut into 3, 15 and 15 bits with a marker bit after each, then come 9 bits of
    // extension and a last marker: 48 bits with the two reserved ones.
    uint64_t escr = (((base >> 30) & 7) << 43) | (1ULL << 42) | (((base >> 15) & 0x7FFF) << 27) | (1ULL << 26) |
                    ((base & 0x7FFF) << 11) | (1ULL << 10) | (0x55ULL << 1) | 1;
    // High byte first, as in the stream.
    for (int i = 5; i >= 0; --i)
        extra.push_back(uint8_t(escr >> (8 * i)));
    // The 22-bit rate sits between two markers: 0x923457 without its top bit is 0x123457, and half
    // of that is 0x091A2B.
    extra.insert(extra.end(), {0x80 | 0x12, 0x34, 0x57}); // ES_rate 0x091A2B
    // 0x1F is 000 11 1 11 in binary: control 0, field 3, intra refresh 1, truncation 3.
    extra.push_back(0x1F);                                // trick mode: fast forward, field 3, ...
    extra.push_back(0x80 | 0x2A);                         // additional_copy_info
    extra.insert(extra.end(), {0xBE, 0xEF});              // previous_PES_packet_CRC
    // These flags fix both the presence and the order of the pieces appended below.
    extra.push_back(0xF1);                                // private, pack, counter, P-STD, ext2
    for (int i = 0; i < 16; ++i)
        extra.push_back(uint8_t(i));
    extra.insert(extra.end(), {3, 0xAA, 0xBB, 0xCC});             // pack header
    extra.insert(extra.end(), {0x80 | 0x15, 0x80 | 0x40 | 0x07}); // counter 0x15, MPEG-1, stuff 7
    extra.insert(extra.end(), {0x40 | 0x20 | 0x01, 0x23});        // P-STD scale 1, size 0x123
    extra.insert(extra.end(), {0x80 | 2, 0, 0});                  // extension field of 2
    // 0x3F switches on the six optional parts gathered in extra, and different stamps bring in
    // both PTS and DTS. With 3 bytes of stuffing the header is 9 + 10 + 41 + 3 = 63 bytes,
    // followed by two bytes of data.
    Bytes pes = Concat(PesHeader(0xC0, 1000, 900, 0x3F, extra, 300, 3), {0x11, 0x22});

    CTSParser objParser;
    T_TSParseResult tResult = {};
    Bytes pat = StdPat(), pmt = StdPmt(), p = TsPacket(AAC_PID, true, pes);
    ASSERT_EQ(objParser.ParseTSPacket(pat.data(), 188, &tResult), 0u);
    ASSERT_EQ(objParser.ParseTSPacket(pmt.data(), 188, &tResult), 0u);
    ASSERT_EQ(objParser.ParseTSPacket(p.data(), 188, &tResult), 0u);
    const T_TSPESInfo* e = Rec<T_TSPESInfo>(tResult, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->u32StreamKind, ETS_SK_AAC_ADTS);
    EXPECT_EQ(e->u16PesPacketLength, 300);
    EXPECT_EQ(e->u8DataAlignmentIndicator, 1);
    EXPECT_EQ(e->u64PTS, 1000u);
    EXPECT_EQ(e->u64DTS, 900u);
    EXPECT_EQ(e->u64ESCRBase, base);
    EXPECT_EQ(e->u64ESCR, base * 300 + 0x55);
    EXPECT_EQ(e->u32ESRate, 0x091A2Bu);
    EXPECT_EQ(e->u8TrickModeControl, 0);
    EXPECT_EQ(e->u8FieldId, 3);
    EXPECT_EQ(e->u8IntraSliceRefresh, 1);
    EXPECT_EQ(e->u8FrequencyTruncation, 3);
    EXPECT_EQ(e->u8AdditionalCopyInfo, 0x2A);
    EXPECT_EQ(e->u16PreviousPesPacketCRC, 0xBEEF);
    EXPECT_EQ(e->au8PesPrivateData[15], 15);
    EXPECT_EQ(e->u8PackFieldLength, 3);
    EXPECT_EQ(e->au8PackHeader[2], 0xCC);
    EXPECT_EQ(e->u8ProgramPacketSequenceCounter, 0x15);
    EXPECT_EQ(e->u8MPEG1MPEG2Identifier, 1);
    EXPECT_EQ(e->u8OriginalStuffLength, 7);
    EXPECT_EQ(e->u8PSTD01Bits, 1);
    EXPECT_EQ(e->u8PSTDBufferScale, 1);
    EXPECT_EQ(e->u16PSTDBufferSize, 0x123);
    EXPECT_EQ(e->u8PesExtensionFieldLength, 2);
    EXPECT_EQ(e->u32PesHeaderLen, pes.size() - 2);
    EXPECT_EQ(e->pPes[e->u32PesHeaderLen], 0x11);

    // The same packet under the payload filter gives only the ES bytes.
    const T_TSRawPES* pRaw = nullptr;
    // The getter sets a payload filter, and the filter stays: the plain parse after it reports the
    // payload alone, now as record 0. The length is 184 - 63 = 121.
    ASSERT_EQ(objParser.GetPesPayloadRecord(AAC_PID, p.data(), 188, &pRaw), 0u);
    EXPECT_EQ(pRaw->u32PayloadLen, 184u - (pes.size() - 2));
    EXPECT_EQ(pRaw->pPayload[0], 0x11);
    T_TSParseResult tPayload = {};
    ASSERT_EQ(objParser.ParseTSPacket(p.data(), 188, &tPayload), 0u);
    EXPECT_EQ(tPayload.u32DataType, (uint32_t)ETS_DT_PAYLOAD);
    EXPECT_EQ(Rec<T_TSPayloadData>(tPayload, 0)->pData[1], 0x22);
}

TEST(TSParser, RecordGettersSetTheirFilters)
{
    CTSParser objParser;
    Bytes pat = StdPat(), pmt = StdPmt();
    const T_TSRawPAT* pPAT = nullptr;
    ASSERT_EQ(objParser.GetPATRecord(pat.data(), 188, &pPAT), 0u);
    ASSERT_NE(pPAT, nullptr);
    ASSERT_EQ(pPAT->vecPrograms.size(), 1u);
    // Raw records keep the 16-bit word as sent, with the reserved bits above the PID, so the mask
    // is needed.
    EXPECT_EQ(pPAT->vecPrograms[0].u16PIDWord & 0x1FFF, PMT_PID);
    const T_TSRawPMT* pPMT = nullptr;
    // Refused by PID, before the PMT's content matters. The PAT parsed above is what tells a PMT
    // PID from others.
    EXPECT_EQ(objParser.GetPMTRecord(0x123, pmt.data(), 188, &pPMT), 18u); // not a PMT PID
    ASSERT_EQ(objParser.GetPMTRecord(PMT_PID, pmt.data(), 188, &pPMT), 0u);
    EXPECT_EQ(pPMT->vecStreams.size(), 3u);
    const T_TSRawHeader* pHeader = nullptr;
    EXPECT_EQ(objParser.GetHeaderRecord(pmt.data(), 188, nullptr), 6u);
    ASSERT_EQ(objParser.GetHeaderRecord(pmt.data(), 188, &pHeader), 0u);
    EXPECT_EQ(pHeader->u16Word12 & 0x1FFF, PMT_PID);
    // The header filter stays in place afterwards.
    T_TSParseResult tResult = {};
    Bytes v = VideoPacket();
    ASSERT_EQ(objParser.ParseTSPacket(v.data(), 188, &tResult), 0u);
    EXPECT_EQ(tResult.u32DataType, (uint32_t)ETS_DT_HEADER);
    const T_TSRawPES* pPes = nullptr;
    // Replaces the header filter with one for this PID, which works because the PMT has named the
    // stream.
    ASSERT_EQ(objParser.GetPesHeaderRecord(VIDEO_PID, v.data(), 188, &pPes), 0u);
    EXPECT_EQ(pPes->u64PTS, 90000u);
    EXPECT_EQ(pPes->u32StreamKind, (uint32_t)ETS_SK_H264);
    EXPECT_EQ(objParser.GetPesHeaderRecord(VIDEO_PID, v.data(), 188, nullptr), 6u);
}

// Like the collector below, it lives in the unnamed namespace, so it cannot clash with the same
// name in another test source.
struct LogLine {
    std::string module;
    int level;
    std::string text;
};
std::vector<LogLine> g_vecLog;

// Formats during the call, as the argument list does not outlive it; text beyond 255 characters is
// cut.
int CaptureLog(const char* module, int level, const char*, int, const char* format, va_list args)
{
    char text[256];
    vsnprintf(text, sizeof(text), format, args);
    g_vecLog.push_back({module, level, text});
    return 0;
}

TEST(TSParser, LogsThroughItsCallbackOnly)
{
    g_vecLog.clear();
    Bytes pat = StdPat();
    // Spoils the last CRC byte, so parsing fails with code 23 and gives the parser a reason to
    // log.
    pat[20] ^= 0xFF;
    {
        // The scope ends this parser's life before the callback is installed, so its destruction
        // cannot add a line either.
        CTSParser objParser;
        T_TSParseResult tResult = {};
        EXPECT_EQ(objParser.ParseTSPacket(pat.data(), 188, &tResult), 23u);
    }
    EXPECT_TRUE(g_vecLog.empty());
    // Installed before the parser is created, because creation itself logs the first of the three
    // lines.
    TSParserSetLogOut(CaptureLog);
    ITSParser* pParser = ITSParser::CreateTSParser();
    T_TSParseResult tResult = {};
    EXPECT_EQ(pParser->ParseTSPacket(pat.data(), 188, &tResult), 23u);
    ITSParser::DestroyTSParser(&pParser);
    // Taken out before the ASSERT, which could leave the test early with the callback still in
    // place.
    TSParserSetLogOut(nullptr);
    ASSERT_EQ(g_vecLog.size(), 3u);
    EXPECT_EQ(g_vecLog[0].text, " Create TS Parser! VersionInfo:xx:1.B2_TS");
    EXPECT_EQ(g_vecLog[0].level, 20000);
    EXPECT_EQ(g_vecLog[1].module, "ITSParser");
    EXPECT_EQ(g_vecLog[1].level, 40000);
    EXPECT_EQ(g_vecLog[1].text, "CRC Verify Failed !");
    EXPECT_EQ(g_vecLog[2].text, " Destroy TS Parser!");
}

} // namespace
