// Media stand-in core: video-buffer pools and blocks, mappings, memory
// zones, the time-stamp clock, failure injection and the state dump.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "mediaplatform.h"
#include "mediavb.h"
#include "mpi_sys.h"
#include "mpi_vb.h"

namespace {
// Fixture for the buffer and system core. The platform is one process-wide object, so it is reset
// on both sides of a test to keep pools, faults and journal lines from reaching the next one. The
// system is not started in SetUp: a test calls Start() itself, which leaves room to check calls
// made before or without it.
class MediaVb : public testing::Test
{
protected:
    void SetUp() override { CMediaPlatform::Instance().Reset(); }
    void TearDown() override { CMediaPlatform::Instance().Reset(); }
    CMediaPlatform& Media() { return CMediaPlatform::Instance(); }

    // Pools: 0 = 4 × 1000 default, 1 = 2 × 100 default, 2 = 1 × 500 ddr1.
    void Start(bool i_bSystem = true)
    {
        VB_CONF_S stConf;
        // Zeroing leaves the pools that are not filled in below without blocks; only the first
        // three of the possible 128 exist in these tests.
        memset(&stConf, 0, sizeof(stConf));
        stConf.u32MaxPoolCnt = 128;
        stConf.astCommPool[0] = {1000, 4, ""};
        stConf.astCommPool[1] = {100, 2, ""};
        stConf.astCommPool[2] = {500, 1, "ddr1"};
        ASSERT_EQ(HI_MPI_VB_SetConf(&stConf), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_VB_Init(), HI_SUCCESS);
        // The buffers must be up before the system can start. Passing false stops in between, for
        // a test that starts the system itself.
        if (i_bSystem) {
            MPP_SYS_CONF_S stSys = {64};
            ASSERT_EQ(HI_MPI_SYS_SetConf(&stSys), HI_SUCCESS);
            ASSERT_EQ(HI_MPI_SYS_Init(), HI_SUCCESS);
        }
    }
};
} // namespace

TEST_F(MediaVb, BlocksComeFromTheSmallestFittingPoolOfTheZone)
{
    Start();
    // A null zone searches the pools of both zones, so 101 bytes land in the 500-byte ddr1 pool.
    // Asked for in the default zone, the same 101 bytes pass that pool by and take a 1000-byte
    // block.
    struct {
        HI_U32 u32Size;
        const char* pszZone;
        VB_POOL u32Pool;
    } astCases[] = {
        {50, nullptr, 1}, {100, "", 1}, {101, nullptr, 2}, {101, "", 0}, {400, "ddr1", 2}, {1000, nullptr, 0},
    };
    // Each block goes back before the next case. Pool 2 has a single block, so if the 101-byte
    // case kept it, the later 400-byte request in ddr1 would find nothing.
    for (const auto& stCase : astCases) {
        VB_BLK u32Blk = HI_MPI_VB_GetBlock(VB_INVALID_POOLID, stCase.u32Size, stCase.pszZone);
        ASSERT_NE(u32Blk, VB_INVALID_HANDLE) << stCase.u32Size;
        EXPECT_EQ(HI_MPI_VB_Handle2PoolId(u32Blk), stCase.u32Pool) << stCase.u32Size;
        EXPECT_EQ(HI_MPI_VB_ReleaseBlock(u32Blk), HI_SUCCESS);
    }
    // Too big, unknown zone, no fitting pool in the zone, wrong named pool.
    EXPECT_EQ(HI_MPI_VB_GetBlock(VB_INVALID_POOLID, 1001, nullptr), VB_INVALID_HANDLE);
    EXPECT_EQ(HI_MPI_VB_GetBlock(VB_INVALID_POOLID, 10, "ddr2"), VB_INVALID_HANDLE);
    // The only ddr1 pool holds 500-byte blocks; the free 1000-byte ones in the default zone are no
    // substitute once a zone is named.
    EXPECT_EQ(HI_MPI_VB_GetBlock(VB_INVALID_POOLID, 600, "ddr1"), VB_INVALID_HANDLE);
    // A named pool is not swapped for a larger one: 200 bytes do not fit pool 1's 100-byte blocks,
    // although pool 0 could serve them.
    EXPECT_EQ(HI_MPI_VB_GetBlock(1, 200, nullptr), VB_INVALID_HANDLE);
    EXPECT_EQ(HI_MPI_VB_GetBlock(7, 10, nullptr), VB_INVALID_HANDLE);
    // Naming a pool also overrides the smallest fit: without a name, 10 bytes would come from pool
    // 1.
    VB_BLK u32Named = HI_MPI_VB_GetBlock(0, 10, nullptr);
    EXPECT_EQ(HI_MPI_VB_Handle2PoolId(u32Named), 0u);
}

TEST_F(MediaVb, ExhaustedPoolsFallBackThenRunOut)
{
    Start();
    // Two 100-byte blocks, then the 500-byte block, then four 1000s.
    std::vector<VB_BLK> vecBlocks;
    // Seven is every block there is: 2 + 1 + 4.
    for (int i = 0; i < 7; ++i) {
        VB_BLK u32Blk = HI_MPI_VB_GetBlock(VB_INVALID_POOLID, 80, nullptr);
        ASSERT_NE(u32Blk, VB_INVALID_HANDLE) << i;
        vecBlocks.push_back(u32Blk);
    }
    // Index 2 is the third block taken, the first after both 100-byte blocks are held; index 6 is
    // the last of the 1000-byte ones.
    EXPECT_EQ(HI_MPI_VB_Handle2PoolId(vecBlocks[2]), 2u);
    EXPECT_EQ(HI_MPI_VB_Handle2PoolId(vecBlocks[6]), 0u);
    EXPECT_EQ(HI_MPI_VB_GetBlock(VB_INVALID_POOLID, 80, nullptr), VB_INVALID_HANDLE);
    EXPECT_EQ(CMediaVb::Instance().UserHeldBlocks(), 7u);
    ASSERT_EQ(HI_MPI_VB_ReleaseBlock(vecBlocks[0]), HI_SUCCESS);
    // The released block is the only free one, so the request must return it, under the same
    // handle as before.
    EXPECT_EQ(HI_MPI_VB_GetBlock(VB_INVALID_POOLID, 80, nullptr), vecBlocks[0]);
}

TEST_F(MediaVb, ReleasedOrUnknownBlocksAreRefused)
{
    Start();
    VB_BLK u32Blk = HI_MPI_VB_GetBlock(VB_INVALID_POOLID, 100, nullptr);
    ASSERT_EQ(HI_MPI_VB_ReleaseBlock(u32Blk), HI_SUCCESS);
    // A second release is an error and not a silent success, so a double release in a program
    // shows up.
    EXPECT_EQ(HI_MPI_VB_ReleaseBlock(u32Blk), HI_ERR_VB_ILLEGAL_PARAM);
    EXPECT_EQ(HI_MPI_VB_ReleaseBlock(VB_INVALID_HANDLE), HI_ERR_VB_ILLEGAL_PARAM);
    // These two calls have no error code to return; address 0 and the invalid pool id are their
    // failure values.
    EXPECT_EQ(HI_MPI_VB_Handle2PhysAddr(u32Blk), 0u);
    EXPECT_EQ(HI_MPI_VB_Handle2PoolId(u32Blk), VB_INVALID_POOLID);
    EXPECT_EQ(CMediaVb::Instance().UserHeldBlocks(), 0u);
}

// A block has two kinds of hold, the program's and a unit's, and becomes free only when both are
// gone.
TEST_F(MediaVb, UnitHoldKeepsABlockAfterTheProgramReleasesIt)
{
    Start();
    VB_BLK u32Blk = HI_MPI_VB_GetBlock(2, 500, "ddr1");
    ASSERT_NE(u32Blk, VB_INVALID_HANDLE);
    // The mutex is recursive, so the calls below may lock it again on this thread without a
    // deadlock.
    std::lock_guard<std::recursive_mutex> objGuard(Media().Mutex());
    ASSERT_EQ(CMediaVb::Instance().AddUnitRef(u32Blk), HI_SUCCESS); // e.g. queued in an output
    ASSERT_EQ(HI_MPI_VB_ReleaseBlock(u32Blk), HI_SUCCESS);
    EXPECT_EQ(CMediaVb::Instance().UserHeldBlocks(), 0u);
    // Pool 2 has one block, so a failed request here proves that the unit's hold still keeps it.
    EXPECT_EQ(HI_MPI_VB_GetBlock(2, 500, "ddr1"), VB_INVALID_HANDLE);
    ASSERT_EQ(CMediaVb::Instance().ReleaseUnitRef(u32Blk), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VB_GetBlock(2, 500, "ddr1"), u32Blk);
}

TEST_F(MediaVb, MappingsShareTheBlockMemory)
{
    Start();
    VB_BLK u32Blk = HI_MPI_VB_GetBlock(VB_INVALID_POOLID, 1000, "");
    HI_U32 u32Phys = HI_MPI_VB_Handle2PhysAddr(u32Blk);
    // The default zone spans 0x80000000 up to 0xC0000000, which is 1 GiB; ddr1 addresses start
    // where it ends.
    ASSERT_GE(u32Phys, 0x80000000u);
    ASSERT_LT(u32Phys, 0xC0000000u); // the default zone
    HI_U8* pWhole = static_cast<HI_U8*>(HI_MPI_SYS_Mmap(u32Phys, 1000));
    HI_U8* pTail = static_cast<HI_U8*>(HI_MPI_SYS_Mmap(u32Phys + 900, 100));
    ASSERT_NE(pWhole, nullptr);
    ASSERT_NE(pTail, nullptr);
    memset(pWhole, 0x5A, 1000);
    // pTail starts at byte 900, so its index 99 is byte 999 of the block, the last one written
    // through pWhole. The mapping may end there but not beyond: 900 + 101 would be 1001.
    EXPECT_EQ(pTail[99], 0x5A);
    // Ranges outside one block, and unknown addresses, are not mapped.
    EXPECT_EQ(HI_MPI_SYS_Mmap(u32Phys + 900, 101), nullptr);
    EXPECT_EQ(HI_MPI_SYS_Mmap(0x1000, 16), nullptr);
    EXPECT_EQ(HI_MPI_SYS_Mmap(u32Phys, 0), nullptr);

    VB_BLK u32Ddr1 = HI_MPI_VB_GetBlock(VB_INVALID_POOLID, 10, "ddr1");
    EXPECT_GE(HI_MPI_VB_Handle2PhysAddr(u32Ddr1), 0xC0000000u);

    // The refused unmap leaves the mapping in place, which is why the next call with the right
    // size succeeds and only the one after it fails.
    EXPECT_EQ(HI_MPI_SYS_Munmap(pTail, 99), HI_ERR_SYS_BADADDR); // size must match the mapping
    EXPECT_EQ(HI_MPI_SYS_Munmap(pTail, 100), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_SYS_Munmap(pTail, 100), HI_ERR_SYS_BADADDR);
    // A mapping stays usable even when the buffers are dropped under it.
    ASSERT_EQ(HI_MPI_SYS_Exit(), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VB_Exit(), HI_SUCCESS);
    EXPECT_EQ(pWhole[999], 0x5A);
    EXPECT_EQ(HI_MPI_SYS_Munmap(pWhole, 1000), HI_SUCCESS);
    std::string strDump = Media().DumpState();
    EXPECT_NE(strDump.find("open mappings 0"), std::string::npos) << strDump;
    // The two are u32Blk and u32Ddr1, which the program still held when the buffers were shut
    // down.
    EXPECT_NE(strDump.find("dropped at exit 2"), std::string::npos) << strDump;
}

TEST_F(MediaVb, BlockMemoryIsAllocatedWhenFirstTaken)
{
    Start();
    EXPECT_EQ(Media().PhysMemory().BackedBytes(), 0u);
    VB_BLK u32Blk = HI_MPI_VB_GetBlock(0, 1000, nullptr);
    EXPECT_EQ(CMediaVb::Instance().BackedBlocks(), 1u);
    HI_MPI_VB_ReleaseBlock(u32Blk);
    // Pool 0 has four blocks. Taking a fresh one would raise the backed count to 2; it stays at 1
    // because the released block and its memory are used again.
    HI_MPI_VB_GetBlock(0, 1000, nullptr);
    EXPECT_EQ(CMediaVb::Instance().BackedBlocks(), 1u);
    EXPECT_NE(Media().DumpState().find("pool 0: 4 × 1000 bytes, zone default, in use 1, allocated 1"),
              std::string::npos);
}

TEST_F(MediaVb, LayerOrderIsEnforced)
{
    MPP_SYS_CONF_S stSys = {64};
    ASSERT_EQ(HI_MPI_SYS_SetConf(&stSys), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VB_Init(), HI_ERR_VB_NOT_CONFIG);
    EXPECT_EQ(HI_MPI_SYS_Init(), HI_ERR_SYS_NOTREADY); // buffers first
    EXPECT_EQ(HI_MPI_VB_GetBlock(VB_INVALID_POOLID, 10, nullptr), VB_INVALID_HANDLE);
    // Brings up the buffers only. The system configuration accepted above is still in force, so
    // the system can start right after.
    Start(false);
    ASSERT_EQ(HI_MPI_SYS_Init(), HI_SUCCESS);
    VB_CONF_S stConf;
    ASSERT_EQ(HI_MPI_VB_GetConf(&stConf), HI_SUCCESS);
    // The configuration is the one just read back, so the refusal comes from the running state and
    // not from the contents.
    EXPECT_EQ(HI_MPI_VB_SetConf(&stConf), HI_ERR_VB_NOT_PERM);
    EXPECT_EQ(HI_MPI_SYS_SetConf(&stSys), HI_ERR_SYS_NOT_PERM);
    EXPECT_EQ(HI_MPI_VB_Exit(), HI_ERR_VB_NOT_PERM); // the system still runs on them
    EXPECT_EQ(HI_MPI_SYS_Exit(), HI_SUCCESS);
    // Stopping a system that is already stopped counts as success, so clean-up code may call it
    // without checking.
    EXPECT_EQ(HI_MPI_SYS_Exit(), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VB_Exit(), HI_SUCCESS);
}

TEST_F(MediaVb, BadConfigurationsAreRefused)
{
    VB_CONF_S stConf;
    memset(&stConf, 0, sizeof(stConf));
    EXPECT_EQ(HI_MPI_VB_SetConf(&stConf), HI_ERR_VB_ILLEGAL_PARAM); // no pool count
    // From here on the pool count is valid, so each following refusal has just the one cause set
    // up for it.
    stConf.u32MaxPoolCnt = 128;
    stConf.astCommPool[0] = {0, 3, ""};
    EXPECT_EQ(HI_MPI_VB_SetConf(&stConf), HI_ERR_VB_ILLEGAL_PARAM); // blocks without a size
    stConf.astCommPool[0] = {64, 3, "ddr7"};
    EXPECT_EQ(HI_MPI_VB_SetConf(&stConf), HI_ERR_VB_ILLEGAL_PARAM); // no such zone
    memset(stConf.astCommPool[0].acMmzName, 'd', MAX_MMZ_NAME_LEN);
    EXPECT_EQ(HI_MPI_VB_SetConf(&stConf), HI_ERR_VB_ILLEGAL_PARAM); // unterminated name
    EXPECT_EQ(HI_MPI_VB_SetConf(nullptr), HI_ERR_VB_NULL_PTR);
    // 48 is not a power of two; 2048 is one but is still refused, while the 64 used in Start()
    // passes.
    for (HI_U32 u32Align : {0u, 48u, 2048u}) {
        MPP_SYS_CONF_S stSys = {u32Align};
        EXPECT_EQ(HI_MPI_SYS_SetConf(&stSys), HI_ERR_SYS_ILLEGAL_PARAM) << u32Align;
    }
    // Zones are placed only in a running system, and only the two zones.
    MPP_CHN_S stChn = {HI_ID_VENC, 0, 1};
    // Channel and zone name are both good here, so only the stopped system can cause the refusal.
    EXPECT_EQ(HI_MPI_SYS_SetMemConf(&stChn, "ddr1"), HI_ERR_SYS_NOTREADY);
    Start();
    EXPECT_EQ(HI_MPI_SYS_SetMemConf(&stChn, "ddr2"), HI_ERR_SYS_ILLEGAL_PARAM);
    EXPECT_EQ(HI_MPI_SYS_SetMemConf(nullptr, "ddr1"), HI_ERR_SYS_NULL_PTR);
}

TEST_F(MediaVb, BuffersAreReusedAcrossRestarts)
{
    // Many restarts of a process-sized configuration must not exhaust the
    // zones' address space.
    for (int i = 0; i < 10; ++i) {
        VB_CONF_S stConf;
        memset(&stConf, 0, sizeof(stConf));
        stConf.u32MaxPoolCnt = 128;
        // One round takes 48 × 3502080 = 168099840 bytes in each zone. If exits did not give the
        // addresses back, the seventh round would pass the 1 GiB of the default zone.
        stConf.astCommPool[0] = {3502080, 48, ""};
        stConf.astCommPool[1] = {3502080, 48, "ddr1"};
        // A running system would block the buffer exit, and initialised buffers would block the
        // new configuration, hence this order. The result is not checked, since this loop never
        // starts the system.
        HI_MPI_SYS_Exit();
        ASSERT_EQ(HI_MPI_VB_Exit(), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_VB_SetConf(&stConf), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_VB_Init(), HI_SUCCESS) << i;
    }
    // 48 + 48 blocks: only the last round's ranges remain, not those of all ten.
    EXPECT_EQ(Media().PhysMemory().RangeCount(), 96u);
}

TEST_F(MediaVb, ZoneTooSmallFailsTheInit)
{
    VB_CONF_S stConf;
    memset(&stConf, 0, sizeof(stConf));
    stConf.u32MaxPoolCnt = 128;
    stConf.astCommPool[0] = {0x10000000, 5, ""}; // 1.25 GiB in a 1 GiB zone
    // The configuration itself is accepted; whether the blocks fit the zone is found out only by
    // the init.
    ASSERT_EQ(HI_MPI_VB_SetConf(&stConf), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VB_Init(), HI_ERR_VB_NOMEM);
    // Four of the five 256 MiB blocks would fit, yet a failed init must leave no range behind.
    EXPECT_EQ(Media().PhysMemory().RangeCount(), 0u);
}

TEST_F(MediaVb, FailureInjectionAndJournal)
{
    Start();
    // Drops the lines that Start() wrote, because the journal is compared as a whole below.
    Media().Journal().Clear();
    // Only the second request fails; the first and third go through. The mapping fault is limited
    // to calls with the given address text, so 0x80000010 still maps.
    Media().Faults().FailNth("HI_MPI_VB_GetBlock", HI_ERR_VB_NOMEM, 2);
    Media().Faults().FailAlways("HI_MPI_SYS_Mmap", 1, "0x80000000");
    VB_BLK u32First = HI_MPI_VB_GetBlock(VB_INVALID_POOLID, 1000, "");
    EXPECT_NE(u32First, VB_INVALID_HANDLE);
    EXPECT_EQ(HI_MPI_VB_GetBlock(VB_INVALID_POOLID, 1000, ""), VB_INVALID_HANDLE);
    EXPECT_NE(HI_MPI_VB_GetBlock(VB_INVALID_POOLID, 1000, ""), VB_INVALID_HANDLE);
    EXPECT_EQ(HI_MPI_VB_Handle2PhysAddr(u32First), 0x80000000u);
    EXPECT_EQ(HI_MPI_SYS_Mmap(0x80000000u, 16), nullptr);
    EXPECT_NE(HI_MPI_SYS_Mmap(0x80000010u, 16), nullptr);
    // The failed request uses up no block, so the numbers run 0, then 1. Injected failures are
    // journalled like real calls, and 0 is a valid handle.
    EXPECT_EQ(Media().Journal().Entries(),
              (std::vector<std::string>{"VB get 1000 pool any zone default = 0",
                                        "VB get 1000 pool any zone default -> failed",
                                        "VB get 1000 pool any zone default = 1", "VB phys 0",
                                        "SYS mmap 0x80000000 16 -> failed", "SYS mmap 0x80000010 16"}));
}

TEST_F(MediaVb, TimeStampClockFollowsTheBase)
{
    HI_U64 u64Before = 0;
    ASSERT_EQ(HI_MPI_SYS_GetCurPts(&u64Before), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_SYS_InitPtsBase(1700000000000000ull), HI_SUCCESS);
    HI_U64 u64Now = 0;
    ASSERT_EQ(HI_MPI_SYS_GetCurPts(&u64Now), HI_SUCCESS);
    EXPECT_GE(u64Now, 1700000000000000ull);
    EXPECT_LT(u64Now, 1700000000000000ull + 60000000ull); // generous: a loaded machine
    HI_U64 u64Later = 0;
    ASSERT_EQ(HI_MPI_SYS_GetCurPts(&u64Later), HI_SUCCESS);
    // Equality is allowed, as two calls in a row may read the same clock value.
    EXPECT_GE(u64Later, u64Now);
    EXPECT_EQ(HI_MPI_SYS_GetCurPts(nullptr), HI_ERR_SYS_NULL_PTR);
    EXPECT_NE(Media().DumpState().find("time stamps: base set"), std::string::npos);
}

TEST_F(MediaVb, RegisteredUnitsDumpAndResetWithTheSystem)
{
    int s32Resets = 0;
    Media().RegisterUnit(
        "test unit", [](std::string& io_str) { io_str += "  alive\n"; }, [&s32Resets]() { ++s32Resets; });
    Start();
    EXPECT_NE(Media().DumpState().find("test unit:\n  alive\n"), std::string::npos);
    HI_MPI_SYS_Exit();
    EXPECT_EQ(s32Resets, 1);
    HI_MPI_SYS_Exit(); // a stopped system has no running units
    EXPECT_EQ(s32Resets, 1);
    // Unlike a repeated system exit, a platform reset runs the unit's reset even though the system
    // is already stopped.
    Media().Reset();
    EXPECT_EQ(s32Resets, 2);
}
