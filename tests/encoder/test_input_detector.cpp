// The detectors' set-up, EDID loads, HDCP status and failure paths against
// the ADV7441 chip model of a lite encoder board.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inputdetectortestutil.h"
#include "waitfor.h"

namespace {
using namespace inputdetectortest;

// Journal entries of a protected EDID write, in order: the EDID line goes to 2 and the write
// protect to 0, then after the load the protect returns to 4 and the line to 0. The undoing
// mirrors the doing. Tests compare the whole vector or splice a recorded load between entries 1
// and 2.
const std::vector<std::string> LINES_AROUND_EDID = {"SetReg 0x20160008 2", "SetReg 0x201D0010 0", "SetReg 0x201D0010 4",
                                                    "SetReg 0x20160008 0"};
// The wording names HDMI for DVI inputs too; the DVI row of FailedEdidLoad expects this same text.
const char* const EDID_FAILED = "initialize adv7441 edid for hdmi failed";

// Concatenates the parts in argument order, duplicates kept, because the result is compared with a
// write sequence where order matters. An empty part adds nothing and would go unnoticed.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> i_lstParts)
{
    std::vector<std::string> vec;
    for (const std::vector<std::string>& v : i_lstParts)
        vec.insert(vec.end(), v.begin(), v.end());
    return vec;
}

// Keeps only the register writes, in their order, so a table row can check the EDID and protect
// lines without listing the driver's bus traffic.
std::vector<std::string> LineWrites(const std::vector<std::string>& i_vecWrites)
{
    std::vector<std::string> vec;
    for (const std::string& e : i_vecWrites) {
        // Seven is the length of "SetReg " with its space. An entry shorter than that compares
        // unequal rather than throwing, since position 0 is valid in any string.
        if (e.compare(0, 7, "SetReg ") == 0)
            vec.push_back(e);
    }
    return vec;
}

// Follows one HDMI detector through its whole life: set-up with the EDID load, first measurement,
// then a second set-up without the load. The expected writes come from running the driver steps
// themselves, so the test pins which steps run and in what order, not the register values inside
// them.
TEST_F(InputDetector, HdmiWithTheProtectedEdidThenTheFirstPass)
{
    // What each driver step writes, recorded on the same chip beforehand.
    EdidProtect(false);
    const std::vector<std::string> vecReset = Record([&] { adv7441_reset(m_s32Fd, 0); });
    const std::vector<std::string> vecVideo = Record([&] { adv7441_video_hmdi_init(m_s32Fd, 0); });
    const std::vector<std::string> vecAudio = Record([&] { adv7441_hdmi_audio_init(m_s32Fd, 0); });
    const std::vector<std::string> vecHdcp = Record([&] { adv7441_hdcp_enable_set(m_s32Fd, 0, 1); });
    // Recorded with the protect off and straight through the driver, so it holds the load alone;
    // the four line writes are put around it in the comparison below.
    const std::vector<std::string> vecEdid =
        Record([&] { adv7441_edid_init(m_s32Fd, 0, adv7441_edid_only_861_table, ADV7441_EDID_LEN); });
    // An empty recording would let the sequence comparison pass without any EDID load in it.
    ASSERT_GE(vecEdid.size(), 2u);

    // The board file is a single shared instance, so whatever it holds from the recordings would
    // carry over into the detector's run with the protect on.
    CBoardFile::Instance().Clear();
    EdidProtect(true);
    Signal("hdmi1", "1920x1080p60");
    CHDMIInputDetector objHdmi(0, TRUE);
    // Cleared after construction, so the comparison covers what Initialize writes and nothing from
    // before it.
    m_objBus.Journal().Clear();
    UInt64 u64Start = Mark();
    ASSERT_TRUE(objHdmi.Initialize(true));
    // The whole journal of writes is compared, so an extra, missing or swapped step fails. The
    // HDCP part was recorded with 1, which matches the TRUE given to the constructor.
    EXPECT_EQ(Writes(), Join({vecReset,
                              vecVideo,
                              vecAudio,
                              vecHdcp,
                              {LINES_AROUND_EDID[0], LINES_AROUND_EDID[1]},
                              vecEdid,
                              {LINES_AROUND_EDID[2], LINES_AROUND_EDID[3]}}));
    EXPECT_TRUE(EdidHolds(adv7441_edid_only_861_table));
    // 100 ms after the reset, 50 ms with the protect released.
    std::vector<CRegisterSpace::T_Write> vecLine = RegWrites(EDID_LINE), vecWp = RegWrites(WP_LINE);
    // These two stop the test on a wrong count, since the checks below index entries 0 and 1.
    ASSERT_EQ(vecLine.size(), 2u);
    ASSERT_EQ(vecWp.size(), 2u);
    EXPECT_GE(vecLine[0].u64TimeUs - u64Start, 100000u);
    EXPECT_GE(vecWp[1].u64TimeUs - vecWp[0].u64TimeUs, 50000u);
    // Set-up selects the input but reports no signal, even though one is already applied; only the
    // pass below turns vi and ai to yes.
    EXPECT_EQ(InputKeys(), "vi_select=hdmi3 ai_select=hdmi vi=no ai=no vi_timing=none ai_info=none ");
    EXPECT_EQ(m_pLog->Count(LOG_PRIO_ERROR, ""), 0u);

    EXPECT_TRUE(objHdmi.Detect());
    C7441Info stInfo;
    EXPECT_TRUE(objHdmi.GetInfo(&stInfo));
    EXPECT_EQ(Text(stInfo), "{29, 1, 1, 48000, 1, changed 1 1, valid 1 1, 60}");
    // GetInfo returns true only while a change is pending and clears the flags as it hands them
    // out. The second call returns false yet still fills the record: changed goes from 1 1 to 0 0,
    // the rest stays.
    EXPECT_FALSE(objHdmi.GetInfo(&stInfo));
    EXPECT_EQ(Text(stInfo), "{29, 1, 1, 48000, 1, changed 0 0, valid 1 1, 60}");
    EXPECT_EQ(Status("vi"), "yes");
    EXPECT_EQ(Status("vi_timing"), "1080P_60");
    EXPECT_EQ(Status("ai"), "yes");

    // Without the update the EDID memory and its lines are left alone.
    m_objBus.Journal().Clear();
    // A repeated set-up also takes vi back from yes to no until the next pass.
    EXPECT_TRUE(objHdmi.Initialize(false));
    EXPECT_EQ(CountEntries("0x50 W"), 0u);
    EXPECT_EQ(CountEntries("SetReg"), 0u);
    EXPECT_EQ(Status("vi"), "no");
}

// Runs Initialize once per row and checks the EDID memory, the line writes, the least duration and
// the status keys. The rows show that the update flag matters on the protected boards: type 10
// loads with it and type 11 does not without it, while HDMI type 7 loads even with false. VGA type
// 7 loads nothing even with true.
TEST_F(InputDetector, EdidByDeviceType)
{
    struct T_Case {
        const char* pszWhat;
        E_Kind eKind;
        UInt32 u32Type;
        bool bProtected; // the board's EDID memory has the write protect
        UInt32 u32Chip;
        bool bUpdate;
        const unsigned char* pEdid; // loaded, or null for none
        bool bLines;                // the protected write's line changes
        // Lower bound only. A protected load adds 50 ms to the input's own wait: HDMI and DVI go
        // from 100 to 150, VGA from 10 to 60.
        UInt32 u32MinMs;
        const char* pszKeys;
    };
    const T_Case aCases[] = {
        {"hdmi, type 7", HDMI, 7, false, 0, false, adv7441_edid_only_861_table, false, 100,
         "vi_select=hdmi3 ai_select=hdmi vi=no ai=no vi_timing=none ai_info=none "},
        {"hdmi, type 7, port B", HDMI, 7, false, 1, true, adv7441_edid_only_861_table, false, 100,
         "vi_select=hdmi4 ai_select=hdmi vi=no ai=no vi_timing=none ai_info=none "},
        {"hdmi, type 3", HDMI, 3, false, 0, false, adv7441_edid_only_861_table, false, 100,
         "vi_select=hdmi3 ai_select=hdmi vi=no ai=no vi_timing=none ai_info=none "},
        {"hdmi, type 10", HDMI, 10, true, 0, true, adv7441_edid_only_861_table, true, 150,
         "vi_select=hdmi3 ai_select=hdmi vi=no ai=no vi_timing=none ai_info=none "},
        {"hdmi, type 11, no update", HDMI, 11, true, 0, false, nullptr, false, 100,
         "vi_select=hdmi3 ai_select=hdmi vi=no ai=no vi_timing=none ai_info=none "},
        {"hdmi, type 1", HDMI, 1, false, 0, false, adv7441_edid_table, false, 100,
         "vi_select=hdmi3 ai_select=hdmi vi=no ai=no vi_timing=none ai_info=none "},
        {"dvi, type 8", DVI, 8, true, 0, true, adv7441_edid_dvi_861_table, true, 150,
         "vi_select=dvii1 ai_select=dvi vi=no ai=no vi_timing=none ai_info=none "},
        {"dvi, type 10, no update", DVI, 10, true, 0, false, nullptr, false, 100,
         "vi_select=dvii1 ai_select=dvi vi=no ai=no vi_timing=none ai_info=none "},
        {"vga, type 8", VGA, 8, true, 0, true, adv7441_edid_vga_table, true, 60,
         "vi_select=vga2 ai_select=none vi=no ai=no vi_timing=none ai_info=none "},
        {"vga, type 11, second chip", VGA, 11, true, 2, true, adv7441_edid_vga_table, true, 60,
         "vi_select=vga1 ai_select=none vi=no ai=no vi_timing=none ai_info=none "},
        {"vga, type 7", VGA, 7, false, 0, true, nullptr, false, 10,
         "vi_select=vga2 ai_select=none vi=no ai=no vi_timing=none ai_info=none "},
        {"vga, type 0", VGA, 0, false, 0, false, adv7441_edid_vga, false, 10,
         "vi_select=vga2 ai_select=none vi=no ai=no vi_timing=none ai_info=none "},
        {"ypbpr, type 8", YPBPR, 8, true, 0, true, nullptr, false, 10,
         "vi_select=ypbpr1 ai_select=none vi=no ai=no vi_timing=none ai_info=none "},
        {"cvbs, type 8, chip 3", CVBS, 8, true, 3, true, nullptr, false, 10,
         "vi_select=cvbs1 ai_select=none vi=no ai=no vi_timing=none ai_info=none "},
        {"cvbs, type 7", CVBS, 7, false, 0, true, nullptr, false, 10,
         "vi_select=cvbs2 ai_select=none vi=no ai=no vi_timing=none ai_info=none "},
    };
    for (const T_Case& c : aCases) {
        SCOPED_TRACE(c.pszWhat);
        CBoardFile::Instance().Clear();
        // Without removing the file, keys from the previous row could satisfy this one.
        unlink(STATUS_FILE);
        EdidProtect(c.bProtected);
        // Set before Make, so the constructor and Initialize both see the row's type.
        g_eTXDeviceType = c.u32Type;
        std::unique_ptr<CInputDetector> pDetector = Make(c.eKind, c.u32Chip);
        m_objBus.Journal().Clear();
        UInt64 u64Start = Mark();
        EXPECT_TRUE(pDetector->Initialize(c.bUpdate));
        // Marks are in microseconds, so a row with 150 needs at least 150000 between them.
        EXPECT_GE(Mark() - u64Start, UInt64(c.u32MinMs) * 1000u);
        if (c.pEdid) {
            EXPECT_TRUE(EdidHolds(c.pEdid));
        } else {
            EXPECT_EQ(CountEntries("0x50 W"), 0u);
        }
        // Rows without line changes expect an empty vector, so a single stray register write fails
        // them.
        EXPECT_EQ(LineWrites(Writes()), c.bLines ? LINES_AROUND_EDID : std::vector<std::string>{});
        EXPECT_EQ(InputKeys(), c.pszKeys);
    }
}

TEST_F(InputDetector, FailedEdidLoad)
{
    // A byte that never takes fails the load's check.
    struct T_Case {
        const char* pszWhat;
        E_Kind eKind;
        UInt32 u32Type;
        bool bProtected;
        // Whether the failed Initialize still rewrites the input keys. The protected rows keep the
        // seeded vga1 and yes; the plain load ends with hdmi3 and no.
        bool bKeysReset;
    } const aCases[] = {
        {"hdmi, protected write", HDMI, 8, true, false},
        {"dvi, protected write", DVI, 11, true, false},
        {"hdmi, plain load", HDMI, 7, false, true},
    };
    for (const T_Case& c : aCases) {
        SCOPED_TRACE(c.pszWhat);
        CBoardFile::Instance().Clear();
        EdidProtect(c.bProtected);
        g_eTXDeviceType = c.u32Type;
        unlink(STATUS_FILE);
        // Seeded with values this set-up would never write for HDMI or DVI, so untouched keys can
        // be told from reset ones.
        SetStatus("vi_select", "vga1");
        SetStatus("vi", "yes");
        m_objChip.StickEdidByte(1, 1000);
        m_objBus.Journal().Clear();
        m_pLog->Clear();
        std::unique_ptr<CInputDetector> pDetector = Make(c.eKind, 0, TRUE);
        std::string strErr = Stderr([&] { EXPECT_FALSE(pDetector->Initialize(true)); });
        EXPECT_TRUE(Contains(strErr, "adv7441 init hdmi edid failed!:")) << strErr;
        EXPECT_EQ(m_pLog->Count(LOG_PRIO_ERROR, EDID_FAILED), 1u);
        // The empty text matches every error, so together with the line above it proves that the
        // EDID message is the only one logged.
        EXPECT_EQ(m_pLog->Count(LOG_PRIO_ERROR, ""), 1u);
        // The memory is never left writable.
        EXPECT_EQ(LineWrites(Writes()), c.bProtected ? LINES_AROUND_EDID : std::vector<std::string>{});
        // Read back from the registers as well as the journal: 4 means the protect is on again.
        // The plain board's line is never written and stays 0.
        EXPECT_EQ(ReadReg(WP_LINE), c.bProtected ? 4u : 0u);
        EXPECT_EQ(ReadReg(EDID_LINE), 0u);
        EXPECT_EQ(Status("vi_select"), c.bKeysReset ? (c.eKind == HDMI ? "hdmi3" : "dvii1") : "vga1");
        EXPECT_EQ(Status("vi"), c.bKeysReset ? "no" : "yes");
    }
}

// Breaks one step per row through bus faults. Initialize must return false and stop writing, yet
// the input keys are still reset in each row, unlike after a failed protected EDID load.
TEST_F(InputDetector, FailedSetUpStepSkipsTheRest)
{
    struct T_Case {
        const char* pszWhat;
        E_Kind eKind;
        std::function<void(CFaultInjector&)> fnArm;
        const char* pszLogged; // null: nothing
        const char* pszKeys;
    };
    const T_Case aCases[] = {
        // The HDMI set-up's first row goes to the HDMI map.
        {"hdmi video", HDMI, [](CFaultInjector& f) { f.FailAlways("RDWR", EREMOTEIO, "0x35"); },
         "initialize adv7441 video failed", "vi_select=hdmi3 ai_select=hdmi vi=no ai=no vi_timing=none ai_info=none "},
        // The reset is the first write to the main map, the VGA set-up the next seven tries.
        {"vga video", VGA,
         [](CFaultInjector& f) {
             // Transfer 1 is the reset and must pass. Failing only some of tries 2 to 8 would let
             // a later retry succeed, and the row would no longer test a failed video set-up.
             for (uint32_t n = 2; n <= 8; ++n)
                 f.FailNth("RDWR", EREMOTEIO, n, "0x21");
         },
         "initialize adv7441 video failed", "vi_select=vga2 ai_select=none vi=no ai=no vi_timing=none ai_info=none "},
        {"dvi reset", DVI, [](CFaultInjector& f) { f.FailAlways("RDWR", EREMOTEIO, "0x21"); }, nullptr,
         "vi_select=dvii1 ai_select=dvi vi=no ai=no vi_timing=none ai_info=none "},
    };
    EdidProtect(true);
    for (const T_Case& c : aCases) {
        SCOPED_TRACE(c.pszWhat);
        unlink(STATUS_FILE);
        m_objBus.Journal().Clear();
        m_objBus.Faults().Clear();
        m_pLog->Clear();
        // Armed before the detector is made, so the transfer counts of the rows start from the
        // set-up's first access.
        c.fnArm(m_objBus.Faults());
        std::unique_ptr<CInputDetector> pDetector = Make(c.eKind);
        Stderr([&] { EXPECT_FALSE(pDetector->Initialize(true)); });
        m_objBus.Faults().Clear();
        // A failed reset logs no error at all, so its row expects 0 here and only the return value
        // tells of it.
        EXPECT_EQ(m_pLog->Count(LOG_PRIO_ERROR, ""), c.pszLogged ? 1u : 0u);
        if (c.pszLogged) {
            EXPECT_EQ(m_pLog->Count(LOG_PRIO_ERROR, c.pszLogged), 1u);
        }
        // Nothing after the failed write.
        std::vector<std::string> vecWrites = Writes();
        // Guards the back() below, which is undefined on an empty vector.
        ASSERT_FALSE(vecWrites.empty());
        EXPECT_TRUE(Contains(vecWrites.back(), "FAIL")) << vecWrites.back();
        EXPECT_EQ(InputKeys(), c.pszKeys);
    }
}

// The status is true only when the detector was built with HDCP on and the source carries it;
// either one missing gives false. Initialize(false) is enough, so the HDCP set-up does not hang on
// the EDID update.
TEST_F(InputDetector, HdcpStatus)
{
    struct T_Case {
        E_Kind eKind;
        Bool bHdcpEnable;
        const char* pszSource;
        bool bStatus;
    } const aCases[] = {
        {HDMI, TRUE, "1920x1080p60 hdcp", true},  {HDMI, FALSE, "1920x1080p60 hdcp", false},
        {HDMI, TRUE, "1920x1080p60", false},      {DVI, TRUE, "1280x1024p60 hdcp", true},
        {DVI, FALSE, "1280x1024p60 hdcp", false}, {VGA, FALSE, "1920x1080p60 hdcp", false},
    };
    for (const T_Case& c : aCases) {
        SCOPED_TRACE(std::string(c.pszSource) + (c.bHdcpEnable ? ", hdcp on" : ", hdcp off"));
        Signal("hdmi1", c.pszSource);
        std::unique_ptr<CInputDetector> pDetector = Make(c.eKind, 0, c.bHdcpEnable);
        ASSERT_TRUE(pDetector->Initialize(false));
        EXPECT_EQ(pDetector->GetHDCPStatus(), Bool(c.bStatus));
    }
}

// Separates the two chip maps: with 0x21 failing the signal and HDCP reads still work, with 0x35
// failing the HDCP read does not.
TEST_F(InputDetector, FailedReads)
{
    for (E_Kind eKind : {HDMI, DVI}) {
        SCOPED_TRACE(eKind == HDMI ? "hdmi" : "dvi");
        Signal("hdmi1", "1920x1080p60 hdcp");
        std::unique_ptr<CInputDetector> pDetector = Make(eKind, 0, TRUE);
        ASSERT_TRUE(pDetector->Initialize(false));
        m_pLog->Clear();
        // The signal test reads the HDMI map, the standard's read begins on the main map.
        m_objBus.Faults().FailAlways("RDWR", EREMOTEIO, "0x21");
        // Detect still returns true when the standard cannot be read. The failure shows in the
        // log, three entries for one pass, and in GetInfo, which has no change to report.
        Stderr([&] { EXPECT_TRUE(pDetector->Detect()); });
        EXPECT_EQ(m_pLog->Count(LOG_PRIO_ERROR, "adv7741_hdmi_std_get failed!\n --["), 3u);
        C7441Info stInfo;
        EXPECT_FALSE(pDetector->GetInfo(&stInfo));
        // Still true under the first fault, because this read does not need the main map.
        EXPECT_TRUE(pDetector->GetHDCPStatus());
        m_objBus.Faults().FailAlways("RDWR", EREMOTEIO, "0x35");
        Stderr([&] { EXPECT_FALSE(pDetector->GetHDCPStatus()); });
        EXPECT_EQ(m_pLog->Count(LOG_PRIO_ERROR, "get adv7441 hdmi HDCP status failed. --["), 1u);
        m_objBus.Faults().Clear();
    }
}

TEST_F(InputDetector, WithoutTheBus)
{
    // Takes the bus device node away for the lifetime of the object. The destructor puts it back
    // on every way out of the test, so later tests find the bus again.
    struct CBusAway {
        CBusAway() { EXPECT_EQ(rename("/dev/i2c-0", "/dev/i2c-0.away"), 0) << strerror(errno); }
        ~CBusAway() { EXPECT_EQ(rename("/dev/i2c-0.away", "/dev/i2c-0"), 0) << strerror(errno); }
    };
    const std::string strOpenFailed = "open /dev/i2c-0 failed: " + std::string(strerror(ENOENT));
    CHDMIInputDetector objHdmi(0, TRUE);
    CVGAInputDetector objVga(0);
    // Declared after the detectors and so destroyed before them: the node is back by the time
    // their destructors run.
    CBusAway objAway;

    // Starts as TRUE so that the FALSE below must come from the call.
    Bool bResult = TRUE;
    EXPECT_EQ(Stderr([&] { bResult = objHdmi.GetHDCPStatus(); }), strOpenFailed + "\n");
    EXPECT_FALSE(bResult);
    // A pass without the bus prints the open failure once and still returns true; GetInfo then has
    // nothing to report.
    EXPECT_EQ(Stderr([&] { bResult = objVga.Detect(); }), strOpenFailed + "\n");
    EXPECT_TRUE(bResult);
    C7441Info stInfo;
    EXPECT_FALSE(objVga.GetInfo(&stInfo));

    // Seeded so that vi=no below proves the keys were reset although the set-up failed.
    SetStatus("vi", "yes");
    EXPECT_FALSE(objHdmi.Initialize(true));
    // From Initialize the open failure is looked for in the log, whereas the two calls above print
    // it to stderr.
    EXPECT_EQ(m_pLog->Count(LOG_PRIO_ERROR, strOpenFailed + " --["), 1u);
    EXPECT_EQ(InputKeys(), "vi_select=hdmi3 ai_select=hdmi vi=no ai=no vi_timing=none ai_info=none ");
    EXPECT_TRUE(m_objBus.Journal().Entries().empty());
}

TEST_F(InputDetector, RunAsAThreadOfItsOwn)
{
    Signal("vga", "640x480p60");
    C7441Info stInfo;
    {
        CVGAInputDetector objVga(0);
        objVga.Start();
        // GetInfo hands out a change once, so the poll that ends the wait is also the one that
        // fills stInfo.
        ASSERT_TRUE(WaitFor([&] { return objVga.GetInfo(&stInfo) != 0; }));
        EXPECT_EQ(Text(stInfo), "{11, 1, 1, 48001, 3, changed 1 0, valid 1 0, 60}");
        // Switched while the thread runs; the next change must come from its own passes, with no
        // call to Detect here.
        Signal("vga", "800x600p60");
        ASSERT_TRUE(WaitFor([&] { return objVga.GetInfo(&stInfo) != 0; }));
        EXPECT_EQ(Text(stInfo), "{12, 1, 1, 48001, 3, changed 1 0, valid 1 0, 60}");
        // The status file is written after the information is published.
        EXPECT_TRUE(WaitFor([&] { return Status("vi_timing") == "VGA_800_600_60"; })) << Status("vi_timing");
        objVga.StopAndJoin();
    }
    // A failed set-up ends the thread before any measurement.
    m_objBus.Faults().FailAlways("RDWR", EREMOTEIO, "0x21");
    // Cleared after the first detector is gone, so its reads cannot count against the failing one.
    m_objBus.Journal().Clear();
    CVGAInputDetector objFailing(0);
    Stderr([&] {
        objFailing.Start();
        // Join without a stop request returns only if the thread ends by itself; one that went on
        // measuring would hang the test here.
        objFailing.Join();
    });
    EXPECT_EQ(CountEntries(" R "), 0u);
    EXPECT_FALSE(objFailing.GetInfo(&stInfo));
}

TEST_F(InputDetector, EdidOfAnotherDeviceTypeIsAProgrammingError)
{
    // This style runs the death statement in a freshly started process instead of a bare fork,
    // which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct T_Case {
        E_Kind eKind;
        UInt32 u32Type;
        // Pattern searched in the dying process's stderr. Types 6, 12 and 13 fail one check, DVI
        // on types 7 and 1 another.
        const char* pszCheck;
    } const aCases[] = {
        {HDMI, 6, "EDID handling of the device type"},
        {HDMI, 13, "EDID handling of the device type"},
        {VGA, 12, "EDID handling of the device type"},
        {DVI, 7, "BOARDS_PROTECTED"},
        {DVI, 1, "BOARDS_PROTECTED"},
    };
    for (const T_Case& c : aCases) {
        SCOPED_TRACE(c.u32Type);
        g_eTXDeviceType = c.u32Type;
        // Made outside the death check, so construction must succeed for these types and only
        // Initialize may abort.
        std::unique_ptr<CInputDetector> pDetector = Make(c.eKind);
        EXPECT_DEATH(pDetector->Initialize(true), c.pszCheck);
    }
}
} // namespace
