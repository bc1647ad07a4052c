// The bus lock vanishing under a holder (removed by another process): the
// release failure replaces the transfer's result, and later accesses fail
// at the lock without touching the bus. A program of its own, since it
// leaves the process's lock unusable.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "mpp/pca9547.h"

#include "boardfile.h"
#include "i2cbus.h"
#include "i2cregisterfile.h"
#include "i2ctestutil.h"
#include "pca9547model.h"

namespace {
// A chip whose register write happens while someone removes the bus lock.
class CLockRemover : public CI2cRegisterFile
{
public:
    using CI2cRegisterFile::CI2cRegisterFile;
    bool Write(const UInt8* i_pData, UInt32 i_u32Len) override
    {
        semctl(semget(I2C_SEM_KEY, 1, 0), 0, IPC_RMID);
        return CI2cRegisterFile::Write(i_pData, i_u32Len);
    }
};

TEST(I2cLockLoss, ReleaseAndTakeFailuresAreReported)
{
    int s32Fd = open("/dev/i2c-0", O_RDWR);
    ASSERT_GE(s32Fd, 0) << "run inside an appliance host (kivhost)";
    CBoardFile::Instance().Clear();
    CLockRemover objChip(CBoardFile::Instance(), "remover");
    CPca9547Model::Instance(0x70).AttachBehind(0, 0x30, &objChip);
    CI2cBus& objBus = CI2cBus::Instance(0);

    UInt8 au8Rec[3] = {0x60, 0x01, 0x42};
    {
        CStreamCapture objErr(stderr);
        EXPECT_EQ(WriteByte2(s32Fd, 0xE0, 8, au8Rec, 0), -1);
        EXPECT_EQ(objErr.Take(), "semaphore_v failed\nIn WriteByte, call semaphore_v failure!\n");
    }
    EXPECT_EQ(objChip.Get(0x01), 0x42); // the transfer itself went through

    objBus.Journal().Clear();
    {
        CStreamCapture objErr(stderr);
        EXPECT_EQ(ReadByte2(s32Fd, 0xE0, 8, au8Rec, 0), -1);
        EXPECT_EQ(objErr.Take(), "semaphore_p failed\nIn WriteByte, call semaphore_p failure!\n");
    }
    {
        CStreamCapture objErr(stderr);
        EXPECT_EQ(DelSemValue(), -1);
        EXPECT_EQ(objErr.Take(), "Failed to delete semaphore\n");
    }
    EXPECT_EQ(objBus.Journal().Size(), 0u);
    objBus.Detach(&objChip);
    close(s32Fd);
}
} // namespace
