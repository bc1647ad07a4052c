// Fixture of the input detector tests: the ADV7441 chip model of a lite
// encoder board inside an appliance host, the detectors driven in-process.
// The register writes of the EDID lines are copied into the bus journal as
// "SetReg 0xADDR VALUE", so one list shows the order of chip and line
// writes; time is read only from the register log's time stamps.
#ifndef TESTS_ENCODER_INPUTDETECTORTESTUTIL_H
#define TESTS_ENCODER_INPUTDETECTORTESTUTIL_H

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "baselib/devicetypes.h"
#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/xmlinfofile.h"
#include "baselib/xmlparamfile.h"

#include "encoder/input_detector.h"

#include "adv7441testutil.h"
#include "logcapture.h"
#include "mpi_reg.h"
#include "registerhook.h"
#include "registerspace.h"

namespace inputdetectortest {
using namespace adv7441test;

const UInt32 EDID_LINE = CAdv7441Model::EDID_LINE_REG; // GPIO1 bit 1
const UInt32 WP_LINE = CAdv7441Model::WP_LINE_REG;     // GPIO8 bit 2
// A register nothing on the board uses: the tests write it to put a time
// stamp into the register log.
const UInt32 MARK_REG = 0x10000000;
const char* const STATUS_FILE = DEVICE_INFO_FILE;

// The record as one text: {size, norm, scan, rate, width, changed v/a, valid v/a, fps}.
inline std::string Text(const C7441Info& i_st)
{
    char sz[128];
    snprintf(sz, sizeof(sz), "{%d, %d, %d, %u, %d, changed %u %u, valid %u %u, %u}", int(i_st.enPicSize),
             int(i_st.enNorm), int(i_st.enScanMode), i_st.u32SampleRate, int(i_st.enBitWidth), i_st.bVideoChanged,
             i_st.bAudioChanged, i_st.bVideoValid, i_st.bAudioValid, i_st.u32FrameRate);
    return sz;
}

class InputDetector : public Adv7441, public IRegisterHook
{
protected:
    enum E_Kind { HDMI, DVI, VGA, YPBPR, CVBS };

    void SetUp() override
    {
        Adv7441::SetUp();
        g_eTXDeviceType = TX_DEVICE_CORVEL;
        unlink(STATUS_FILE);
        CRegisterSpace::Instance().ClearWrites();
        CRegisterSpace::Instance().AddHook(EDID_LINE, WP_LINE, this);
        m_pLog.reset(new CLogCapture);
    }
    void TearDown() override
    {
        m_pLog.reset();
        CRegisterSpace::Instance().RemoveHook(this);
        g_eTXDeviceType = TX_DEVICE_NONE;
        Adv7441::TearDown();
    }
    void OnRegWrite(UInt32 i_u32Addr, UInt32 i_u32Value) override
    {
        if (i_u32Addr == EDID_LINE || i_u32Addr == WP_LINE)
            m_objBus.Journal().Addf("SetReg 0x%08X %u", i_u32Addr, i_u32Value);
    }

    static std::unique_ptr<CInputDetector> Make(E_Kind i_eKind, UInt32 i_u32Chip = 0, Bool i_bHdcp = FALSE)
    {
        switch (i_eKind) {
        case HDMI: return std::unique_ptr<CInputDetector>(new CHDMIInputDetector(i_u32Chip, i_bHdcp));
        case DVI: return std::unique_ptr<CInputDetector>(new CDVIDInputDetector(i_u32Chip, i_bHdcp));
        case VGA: return std::unique_ptr<CInputDetector>(new CVGAInputDetector(i_u32Chip));
        case YPBPR: return std::unique_ptr<CInputDetector>(new CYPbPrInputDetector(i_u32Chip));
        case CVBS: break;
        }
        return std::unique_ptr<CInputDetector>(new CCVBSInputDetector(i_u32Chip));
    }

    void EdidProtect(bool i_bOn)
    {
        ASSERT_TRUE(CBoardFile::Instance().SetInput(M::EDID_WP_INPUT, i_bOn ? "on" : "off"));
    }

    // A key of the status file's section, "" when it is not there.
    static std::string Status(const char* i_pszKey)
    {
        CXmlParamFile objFile(STATUS_FILE);
        objFile.Load();
        char szValue[128] = "";
        objFile.GetParam("DEVICE_INFO", i_pszKey, szValue, sizeof(szValue));
        return szValue;
    }
    static void SetStatus(const char* i_pszKey, const char* i_pszValue)
    {
        CXmlParamFile objFile(STATUS_FILE);
        objFile.Load();
        objFile.SetParam("DEVICE_INFO", i_pszKey, "string", i_pszValue);
        objFile.Save();
    }
    // The six input keys as Initialize resets them, one text.
    static std::string InputKeys()
    {
        std::string str;
        for (const char* pszKey : {"vi_select", "ai_select", "vi", "ai", "vi_timing", "ai_info"})
            str += std::string(pszKey) + "=" + Status(pszKey) + " ";
        return str;
    }

    // The bus journal's writes (and copied line writes) that i_fnCall made.
    std::vector<std::string> Record(const std::function<void()>& i_fnCall)
    {
        m_objBus.Journal().Clear();
        i_fnCall();
        return Writes();
    }
    // Whether i_vecPart occurs in i_vecAll as one run.
    static bool HasRun(const std::vector<std::string>& i_vecAll, const std::vector<std::string>& i_vecPart)
    {
        if (i_vecPart.empty() || i_vecPart.size() > i_vecAll.size())
            return i_vecPart.empty();
        for (size_t i = 0; i + i_vecPart.size() <= i_vecAll.size(); ++i) {
            if (std::equal(i_vecPart.begin(), i_vecPart.end(), i_vecAll.begin() + long(i)))
                return true;
        }
        return false;
    }
    size_t CountEntries(const std::string& i_strPart)
    {
        size_t n = 0;
        for (const std::string& e : m_objBus.Journal().Entries())
            n += Contains(e, i_strPart) ? 1 : 0;
        return n;
    }

    // The register log's program writes to one address, oldest first.
    static std::vector<CRegisterSpace::T_Write> RegWrites(UInt32 i_u32Addr)
    {
        std::vector<CRegisterSpace::T_Write> vec;
        for (const CRegisterSpace::T_Write& w : CRegisterSpace::Instance().Writes()) {
            if (w.u32Addr == i_u32Addr)
                vec.push_back(w);
        }
        return vec;
    }
    // A time stamp from the register log, microseconds.
    static UInt64 Mark()
    {
        EXPECT_EQ(HI_MPI_SYS_SetReg(MARK_REG, 1), 0);
        std::vector<CRegisterSpace::T_Write> vec = RegWrites(MARK_REG);
        return vec.empty() ? 0 : vec.back().u64TimeUs;
    }
    static UInt32 ReadReg(UInt32 i_u32Addr)
    {
        UInt32 u32Value = 0xFFFFFFFF;
        EXPECT_EQ(HI_MPI_SYS_GetReg(i_u32Addr, &u32Value), 0);
        return u32Value;
    }
    bool EdidHolds(const unsigned char* i_pTable)
    {
        for (unsigned i = 0; i < ADV7441_EDID_LEN; ++i) {
            if (m_objChip.Get(M::MAP_EDID, uint8_t(i)) != i_pTable[i])
                return false;
        }
        return true;
    }

    std::unique_ptr<CLogCapture> m_pLog;
};
} // namespace inputdetectortest

#endif
