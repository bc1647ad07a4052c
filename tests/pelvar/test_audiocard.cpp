// The audio codec chips and the line out against the board's codec models
// in an appliance host: settings in the host's own parameter file, the
// chips' registers and the shared I2C write log read back, also by simctl.
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "baselib/paramtable.h"
#include "baselib/xmlparamfile.h"
#include "mpp/pca9547.h"

#include "audiocardcontroller.h"
#include "audiocardmixer.h"
#include "boardfile.h"
#include "boardtestutil.h"
#include "i2cwritelog.h"
#include "logcapture.h"
#include "mpi_reg.h"
#include "recordbuild.h"
#include "registerchipmodel.h"
#include "registerspace.h"
#include "sandboxbustest.h"
#include "testselect.h"

namespace {
// The streaming modules as the encoder-recorder's record build has them.
::testing::Environment* const g_pBuildEnv = KIV_ADD_TEST_ENVIRONMENT(new CRecordBuildEnv);
} // namespace

namespace {
// Loads the file before changing it, so that Save writes back the other parameters too. It changes
// only the file: the card sees the new values at its next LoadConfig. A failed ASSERT here returns
// from this helper only, and the calling test goes on.
void SetParams(const char* i_pszMute, const char* i_pszVolume)
{
    CXmlParamFile objFile(KIV_PARAM_FILE);
    ASSERT_EQ(objFile.Load(), 0);
    objFile.SetParam("CHANNEL_1", "line_out_1_mute", "string", i_pszMute);
    objFile.SetParam("CHANNEL_1", "line_out_1_volume", "string", i_pszVolume);
    ASSERT_EQ(objFile.Save(), 0);
}

// "0xAA W RR VV" of every acknowledged write behind one multiplexer channel.
std::vector<std::string> LoggedWrites(const std::string& i_strPath)
{
    std::vector<std::string> vecOut;
    for (const CI2cWriteLog::T_Entry& e : CI2cWriteLog::Entries(CBoardFile::Instance(), 0)) {
        // Two data bytes are one register number and its value; entries of any other length are
        // left out, as are refused writes.
        if (e.strPath != i_strPath || e.eStatus != CI2cWriteLog::WRITE_ACKED || e.vecData.size() != 2)
            continue;
        char szLine[32];
        snprintf(szLine, sizeof(szLine), "0x%02x W %02x %02x", e.u8Addr, e.vecData[0], e.vecData[1]);
        vecOut.push_back(szLine);
    }
    return vecOut;
}

// Gives table rows the same text as LoggedWrites, so the two lists compare directly. A table's
// first byte is the address shifted left by one, the log's is the plain 7-bit address: 0x22 >> 1
// gives 0x11.
std::vector<std::string> Rows(const UInt8 (*i_pRows)[3], size_t i_u32Count)
{
    std::vector<std::string> vecOut;
    for (size_t i = 0; i < i_u32Count; ++i) {
        char szLine[32];
        snprintf(szLine, sizeof(szLine), "0x%02x W %02x %02x", i_pRows[i][0] >> 1, i_pRows[i][1], i_pRows[i][2]);
        vecOut.push_back(szLine);
    }
    return vecOut;
}

class AudioCard : public CSandboxBusTest
{
protected:
    std::string Simctl(const std::string& i_strArgs)
    {
        std::string strOut;
        EXPECT_EQ(RunSimctl(getenv("KIV_BOARD"), i_strArgs, &strOut), 0) << i_strArgs;
        return strOut;
    }
    UInt32 SourceLine()
    {
        // Preset to a value no test expects, so a failed read cannot pass for either state of the
        // line.
        UInt32 u32Value = 0xFFFFFFFF;
        EXPECT_EQ(HI_MPI_SYS_GetReg(0x20200200, &u32Value), 0);
        return u32Value;
    }

    CAudioCardController m_objCard;
    // Bound while the fixture is constructed, so the chip model must already be there at that
    // point.
    CRegisterChipModel& m_objDa = *CRegisterChipModel::Find("cs4272-da");
};

TEST_F(AudioCard, InitCodecRegsLeavesTheThreeTablesInTheChipsInOrder)
{
    EXPECT_EQ(m_objCard.InitCodecRegs(), 1);
    std::vector<std::string> vecExpected = Rows(g_a22393Regs, 8);
    for (const std::string& s : Rows(g_aCS4272DAInitRegs, 9))
        vecExpected.push_back(s);
    for (const std::string& s : Rows(g_aCS4272ADInitRegs, 9))
        vecExpected.push_back(s);
    // Comparing whole lists checks order and number as well as values: 8 + 9 + 9 = 26 writes, and
    // none besides.
    EXPECT_EQ(LoggedWrites("0x70:0"), vecExpected);
    const struct {
        const char* pszChip;
        const UInt8 (*pRows)[3];
        size_t u32Count;
    } aChips[] = {
        {"codec-d2", g_a22393Regs, 8}, {"cs4272-da", g_aCS4272DAInitRegs, 9}, {"cs4272-ad", g_aCS4272ADInitRegs, 9}};
    for (const auto& c : aChips) {
        // Seen from another process.
        std::string strDump = Simctl(std::string("chip dump ") + c.pszChip);
        for (size_t i = 0; i < c.u32Count; ++i) {
            char szReg[8];
            snprintf(szReg, sizeof(szReg), " %02x", c.pRows[i][2]);
            UInt8 u8Reg = c.pRows[i][1];
            // A dump line starts with its first register, as in "10:", and then has three
            // characters per register. Register 0x12 is on line "10:" at offset 3 + 3 * 2 = 9.
            size_t u32Line = strDump.find(std::string(1, "0123456789abcdef"[u8Reg >> 4]) + "0:");
            ASSERT_NE(u32Line, std::string::npos) << strDump;
            EXPECT_EQ(strDump.substr(u32Line + 3 + 3 * (u8Reg & 0x0F), 3), szReg) << c.pszChip << " " << int(u8Reg);
        }
    }
}

TEST_F(AudioCard, ARefusedRowIsLoggedAndTheNextRowsAreStillWritten)
{
    // The refusal covers this one register and is set from another process; it is lifted again
    // before the chip is read.
    Simctl("chip nak cs4272-da 0x03");
    CLogCapture objLog;
    m_objCard.InitCodecRegs();
    Simctl("chip nak cs4272-da off");
    EXPECT_EQ(objLog.Count(300, "write i2c failed, error <Remote I/O error>! --["), 1u);
    EXPECT_EQ(objLog.Lines().size(), 1u);
    EXPECT_EQ(m_objDa.Get(0x03), 0x00);
    // The register number doubles as the row index, so rows 4 to 8 of the table must be those of
    // registers 0x04 to 0x08.
    for (UInt8 u8Reg = 0x04; u8Reg <= 0x08; ++u8Reg)
        EXPECT_EQ(m_objDa.Get(u8Reg), g_aCS4272DAInitRegs[u8Reg][2]) << int(u8Reg);
    // The AD table comes after the DA table, so its value shows that the refusal did not end the
    // whole sequence.
    EXPECT_EQ(CRegisterChipModel::Find("cs4272-ad")->Get(0x01), 0x28);
}

TEST_F(AudioCard, RowsGoThroughTheBusesMultiplexerOrDirectly)
{
    const UInt8 au8Rows[2][3] = {{0x22, 0x07, 0x12}, {0x22, 0x08, 0x34}};
    // Serves only to bring the multiplexer to control 9, the enable bit 8 plus channel 1, before a
    // case starts.
    const UInt8 au8Epf[3] = {0xC8, 0x00, 0x00};
    const struct {
        UInt32 u32Bus;
        UInt8 u8Control; // the first multiplexer's control before the call
        SInt32 s32Result;
        size_t u32Failed; // rows logged as failed
    } aCases[] = {
        {1, 9, 1, 0}, // control 8 selected by the call
        {2, 9, 1, 2}, // the second multiplexer has no codec behind it
        {0, 8, 1, 0}, // directly, reachable while channel 0 stays selected
        {3, 9, 0, 2}, // directly, channel 1 selected: both rows refused
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.u32Bus);
        // The refused cases expect 0x00 in both registers, so what an earlier case wrote must be
        // gone.
        CBoardFile::Instance().Clear();
        if (c.u8Control == 9)
            ASSERT_GE(WriteByte2(m_s32Fd, 0xE0, 9, au8Epf, FALSE), 0);
        else
            ASSERT_GE(WriteByte2(m_s32Fd, 0xE0, 8, g_aCS4272DAInitRegs[0], FALSE), 0);
        CLogCapture objLog;
        // The result does not tell whether the rows arrived: bus 2 returns 1 with both rows
        // refused. The log count is what shows it.
        EXPECT_EQ(m_objCard.WriteRegs(c.u32Bus, 1, au8Rows, 2), c.s32Result);
        EXPECT_EQ(objLog.Count(300, "write i2c failed, error <"), c.u32Failed);
        bool bWritten = c.u32Failed == 0;
        EXPECT_EQ(m_objDa.Get(0x07), bWritten ? 0x12 : 0x00);
        EXPECT_EQ(m_objDa.Get(0x08), bWritten ? 0x34 : 0x00);
    }
}

// The volume is held to -121..12. Up to 6 the register's low seven bits are 6 minus the volume, so
// -3 gives 0x09 and -121 gives 0x7F; above 6 they stay 0 and the rest becomes mixer gain, so 9
// gives 3 dB. Mute adds 0x80 and leaves the gain alone. Text that is no number counts as 0.
TEST_F(AudioCard, LineOutSettings)
{
    const struct {
        const char *pszMute, *pszVolume;
        SInt32 s32Volume;
        UInt8 u8Reg;
        SInt32 s32GainDb;
    } aCases[] = {
        {"n", "20", 12, 0x00, 6},     {"n", "-130", -121, 0x7F, 0},
        {"y", "-130", -121, 0xFF, 0}, {"n", "-120", -120, 0x7E, 0},
        {"n", "0", 0, 0x06, 0},       {"n", "6", 6, 0x00, 0},
        {"n", "7", 7, 0x00, 1},       {"Yes", "0", 0, 0x86, 0},
        {"Y", "9", 9, 0x80, 3},       {"n", "-3", -3, 0x09, 0},
        {"", "0", 0, 0x06, 0},        {"7", "0", 0, 0x06, 0},
        {"n", "abc", 0, 0x06, 0},     {"n", "4294967295", 12, 0x00, 6},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(std::string(c.pszMute) + "/" + c.pszVolume);
        SetParams(c.pszMute, c.pszVolume);
        ASSERT_EQ(m_objCard.LoadConfig(), 1);
        EXPECT_EQ(m_objCard.m_s32LineOutVolume, c.s32Volume);
        m_objCard.ApplyLineOut();
        EXPECT_EQ(m_objDa.Get(0x04), c.u8Reg);
        EXPECT_EQ(m_objDa.Get(0x05), c.u8Reg);
        EXPECT_EQ(g_objAudioMixSender.m_s32LineOutGainDb.load(), c.s32GainDb);
    }
    // Two rows a time, to the DA half only.
    std::vector<std::string> vecWrites = LoggedWrites("0x70:0");
    // 14 cases with two writes each make 28, so LoadConfig itself writes nothing to the chip.
    EXPECT_EQ(vecWrites.size(), 2 * sizeof(aCases) / sizeof(aCases[0]));
    EXPECT_EQ(vecWrites.back(), "0x11 W 05 00");
}

TEST_F(AudioCard, AudioSourceLine)
{
    EXPECT_EQ(m_objCard.m_u32AudioSource, 0u);
    m_objCard.SelectAudioSource(1);
    EXPECT_EQ(SourceLine(), 0x80u);
    m_objCard.SelectAudioSource(2);
    EXPECT_EQ(SourceLine(), 0u);
    EXPECT_EQ(m_objCard.m_u32AudioSource, 2u);
    m_objCard.SelectAudioSource(1);
    // TRUE forces the line low but keeps the selected source, which is how FALSE can bring 0x80
    // back for source 1 below.
    m_objCard.ApplyAudioSource(TRUE);
    EXPECT_EQ(SourceLine(), 0u);
    EXPECT_EQ(m_objCard.m_u32AudioSource, 1u);
    m_objCard.ApplyAudioSource(FALSE);
    EXPECT_EQ(SourceLine(), 0x80u);
    m_objCard.SelectAudioSource(2);
    // The line is already 0 here, so only the write list can show that applying an unchanged
    // source still writes the register.
    CRegisterSpace::Instance().ClearWrites();
    m_objCard.ApplyAudioSource(FALSE);
    std::vector<CRegisterSpace::T_Write> vecWrites = CRegisterSpace::Instance().Writes();
    ASSERT_EQ(vecWrites.size(), 1u);
    EXPECT_EQ(vecWrites[0].u32Addr, 0x20200200u);
    EXPECT_EQ(vecWrites[0].u32Value, 0u);
}

TEST_F(AudioCard, TwoThreadsApplyingWhileTheSettingChangesNeverMixValues)
{
    const char* const apszVolumes[] = {"-10", "0", "3", "-40"};
    // 6 minus each volume above: -10 gives 0x10, 0 gives 0x06, 3 gives 0x03 and -40 gives 0x2E.
    const std::set<UInt8> setAllowed = {0x10, 0x06, 0x03, 0x2E};
    // Saved before the threads start, since each begins with LoadConfig and must find one of the
    // four volumes.
    SetParams("n", apszVolumes[0]);
    // Mostly applying, so that two writes of the pair often meet on the bus.
    auto fnApply = [&] {
        for (int i = 0; i < 200; ++i) {
            if (i % 5 == 0)
                m_objCard.LoadConfig();
            m_objCard.ApplyLineOut();
        }
    };
    std::thread objFirst(fnApply), objSecond(fnApply);
    for (int i = 0; i < 20; ++i)
        SetParams("n", apszVolumes[i % 4]);
    objFirst.join();
    objSecond.join();
    // Which volume comes last depends on when the threads last loaded the file, so any of the four
    // is accepted, but both registers must agree.
    UInt8 u8Left = m_objDa.Get(0x04);
    EXPECT_EQ(m_objDa.Get(0x05), u8Left);
    EXPECT_TRUE(setAllowed.count(u8Left)) << int(u8Left);
    // Every pair went out whole: 0x04 then 0x05 with the same value.
    std::vector<std::string> vecWrites = LoggedWrites("0x70:0");
    // Two threads, 200 applies each, two writes per apply.
    ASSERT_EQ(vecWrites.size(), 800u);
    for (size_t i = 0; i < vecWrites.size(); i += 2) {
        // The first ten characters are address, direction and register; the value follows them.
        EXPECT_EQ(vecWrites[i].substr(0, 10), "0x11 W 04 ");
        EXPECT_EQ(vecWrites[i + 1], "0x11 W 05 " + vecWrites[i].substr(10));
    }
    // The shared mute table must still hold its 0x80 values after 400 applies: a volume written
    // into it by one thread could go out with the other's pair.
    const UInt8 au8Initial[2][3] = {{0x22, 0x04, 0x80}, {0x22, 0x05, 0x80}};
    EXPECT_EQ(memcmp(g_aCS4272DAMuteRegs, au8Initial, sizeof(au8Initial)), 0);
}
} // namespace
