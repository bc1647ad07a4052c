#include "mpp/pca9547.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <sys/sem.h>

#include "baselib/fatalcheck.h"

#include "mpi_reg.h"

namespace {
const UInt8 MUX_FIRST = 0xE0;
const UInt8 MUX_SECOND = 0xE8;
// A register transfer gets six attempts; one selection tolerates five failed
// transfers in all, the sixth ends it.
const int TRANSFER_ATTEMPTS = 6;
const int SELECT_FAILURES_ALLOWED = 5;

// GPIO data addresses of the branch select lines: line 0 connects branch 9,
// line 1 branch 10.
const UInt32 BRANCH_9_REG = 0x20150004;
const UInt32 BRANCH_10_REG = 0x20150008;

// The bus lock shared by every process on the board: a System V set of one
// semaphore, 1 while free.
const key_t SEM_KEY = 0x12345678;
std::atomic<int> sem_id{-1};

union semun {
    int val;
    struct semid_ds* buf;
    unsigned short* array;
};

SInt32 Transfer(SInt32 fd, i2c_msg* io_pMsgs, UInt32 i_u32Count)
{
    i2c_rdwr_ioctl_data stData{io_pMsgs, i_u32Count};
    return ioctl(fd, I2C_RDWR, &stData);
}

// Repeats one transfer of a selection until it succeeds or the selection's
// failure budget is spent.
template <typename F> SInt32 WithinBudget(int& io_s32Failures, const char* i_pszGiveUp, F i_fnTransfer)
{
    for (;;) {
        SInt32 s32Ret = i_fnTransfer();
        if (s32Ret >= 0)
            return s32Ret;
        if (++io_s32Failures > SELECT_FAILURES_ALLOWED) {
            fputs(i_pszGiveUp, stderr);
            return s32Ret;
        }
    }
}

// Puts i_u8Control into one multiplexer unless it holds it already.
SInt32 SwitchMux(SInt32 fd, UInt8 i_u8Mux, UInt8 i_u8Control, int& io_s32Failures)
{
    UInt8 au8Mux[2] = {i_u8Mux, 0};
    SInt32 s32Ret = WithinBudget(io_s32Failures, "In Pca9547ChannelSelect, call ReadByteShort failure!\n",
                                 [&]() { return ReadByteShort(fd, au8Mux); });
    if (s32Ret < 0 || au8Mux[1] == i_u8Control)
        return s32Ret;
    au8Mux[1] = i_u8Control;
    return WithinBudget(io_s32Failures, "In Pca9547ChannelSelect, call WriteByteShort failure!\n",
                        [&]() { return WriteByteShort(fd, au8Mux); });
}

// Selection and register transfer as one unit under the bus lock, which is
// given back whatever happened.
template <typename S, typename T> SInt32 LockedAccess(S i_fnSelect, T i_fnTransfer)
{
    SInt32 s32Ret = OpenSemaphore();
    if (s32Ret < 0)
        return s32Ret;
    s32Ret = SemaphoreP();
    if (s32Ret < 0) {
        fputs("In WriteByte, call semaphore_p failure!\n", stderr);
        return s32Ret;
    }
    s32Ret = i_fnSelect();
    if (s32Ret < 0) {
        fputs("In WriteByte, call Pca9547ChannelSelect failure!\n", stderr);
    } else {
        for (int i = 0; i < TRANSFER_ATTEMPTS; ++i) {
            s32Ret = i_fnTransfer();
            if (s32Ret >= 0)
                break;
        }
    }
    if (SemaphoreV() < 0) {
        fputs("In WriteByte, call semaphore_v failure!\n", stderr);
        return -1;
    }
    return s32Ret;
}

SInt32 SemOp(short i_s16Delta)
{
    KIV_ASSERT(-1 != sem_id);
    // SEM_UNDO: the kernel gives the lock back when a holder dies.
    struct sembuf stOp = {0, i_s16Delta, SEM_UNDO};
    return semop(sem_id, &stOp, 1) == 0 ? 0 : -1;
}
} // namespace

SInt32 WriteByteShort(SInt32 fd, const UInt8* i_pInfo)
{
    KIV_ASSERT_MSG(i_pInfo != nullptr, "__null != i_pInfo");
    UInt8 u8Value = i_pInfo[1];
    i2c_msg stMsg = {UInt16(i_pInfo[0] >> 1), 0, 1, &u8Value};
    SInt32 s32Ret = Transfer(fd, &stMsg, 1);
    if (s32Ret < 0)
        fprintf(stderr, "ioctl i2c write failed:%s\n", strerror(errno));
    return s32Ret;
}

SInt32 ReadByteShort(SInt32 fd, UInt8* io_pI2cInfo)
{
    KIV_ASSERT_MSG(io_pI2cInfo != nullptr, "__null != io_pI2cInfo");
    i2c_msg stMsg = {UInt16(io_pI2cInfo[0] >> 1), I2C_M_RD, 1, &io_pI2cInfo[1]};
    SInt32 s32Ret = Transfer(fd, &stMsg, 1);
    if (s32Ret < 0)
        fprintf(stderr, "ioctl i2c read error: %s\n", strerror(errno));
    return s32Ret;
}

SInt32 WriteByteLong(SInt32 fd, const UInt8* i_pInfo)
{
    KIV_ASSERT_MSG(i_pInfo != nullptr, "__null != i_pInfo");
    UInt8 au8Bytes[2] = {i_pInfo[1], i_pInfo[2]};
    i2c_msg stMsg = {UInt16(i_pInfo[0] >> 1), 0, 2, au8Bytes};
    SInt32 s32Ret = Transfer(fd, &stMsg, 1);
    if (s32Ret < 0)
        fprintf(stderr, "ioctl i2c write failed:[%s], addr 0x%02x\n", strerror(errno), i_pInfo[0]);
    return s32Ret;
}

SInt32 ReadByteLong(SInt32 fd, UInt8* io_pI2cInfo)
{
    KIV_ASSERT_MSG(io_pI2cInfo != nullptr, "__null != io_pI2cInfo");
    UInt16 u16Addr = io_pI2cInfo[0] >> 1;
    i2c_msg astMsgs[2] = {
        {u16Addr, 0, 1, &io_pI2cInfo[1]},
        {u16Addr, I2C_M_RD, 1, &io_pI2cInfo[2]},
    };
    SInt32 s32Ret = Transfer(fd, astMsgs, 2);
    if (s32Ret < 0)
        fprintf(stderr, "ioctl i2c read long error: %s, %x, %x, nRet:%d, fd:%d\n", strerror(errno), io_pI2cInfo[0],
                io_pI2cInfo[1], s32Ret, fd);
    return s32Ret;
}

SInt32 Pca9547ChannelSelect(SInt32 fd, UInt8 i_u8Address, UInt8 i_u8Control, Bool i_bOthersOff)
{
    if (i_u8Address != MUX_FIRST && i_u8Address != MUX_SECOND) {
        fprintf(stderr, "In Pca9547ChannelSelect, PCA9547 address error, i_u8Address = 0x[%x]\n", i_u8Address);
        return -1;
    }
    int s32Failures = 0; // one budget for the whole selection
    SInt32 s32Ret = SwitchMux(fd, i_u8Address, i_u8Control, s32Failures);
    if (s32Ret < 0 || !i_bOthersOff)
        return s32Ret;
    UInt8 u8Other = i_u8Address == MUX_FIRST ? MUX_SECOND : MUX_FIRST;
    return SwitchMux(fd, u8Other, 0, s32Failures);
}

SInt32 GpioChannelSelect(UInt8 i_u8Branch)
{
    UInt8 u8Line = UInt8(i_u8Branch - 9);
    // The selection has no failure path of its own: a line that did not
    // switch shows up as a failed register transfer on the branch.
    (void)HI_MPI_SYS_SetReg(BRANCH_9_REG, u8Line == 0 ? 1 : 0);
    (void)HI_MPI_SYS_SetReg(BRANCH_10_REG, u8Line == 1 ? 2 : 0);
    return 0;
}

SInt32 OpenSemaphore()
{
    if (sem_id != -1)
        return 0;
    // Only the creator sets the value, so a process joining later never
    // frees a lock that another one holds.
    int s32Id = semget(SEM_KEY, 1, IPC_CREAT | IPC_EXCL | 0666);
    if (s32Id >= 0) {
        sem_id = s32Id;
        if (SetSemValue() < 0) {
            fputs("In WriteByte, call set_semvalue failure!\n", stderr);
            return -1;
        }
        return 0;
    }
    if (errno == EEXIST) {
        s32Id = semget(SEM_KEY, 1, IPC_CREAT | 0666);
        if (s32Id >= 0) {
            sem_id = s32Id;
            return 0;
        }
    }
    fprintf(stderr, "semget failed: %s\n", strerror(errno));
    return -1;
}

SInt32 SemaphoreP()
{
    if (SemOp(-1) < 0) {
        fputs("semaphore_p failed\n", stderr);
        return -1;
    }
    return 0;
}

SInt32 SemaphoreV()
{
    if (SemOp(1) < 0) {
        fputs("semaphore_v failed\n", stderr);
        return -1;
    }
    return 0;
}

SInt32 SetSemValue()
{
    KIV_ASSERT(-1 != sem_id);
    union semun unArg;
    unArg.val = 1;
    return semctl(sem_id, 0, SETVAL, unArg) == 0 ? 0 : -1;
}

SInt32 DelSemValue()
{
    KIV_ASSERT(-1 != sem_id);
    if (semctl(sem_id, 0, IPC_RMID) != 0) {
        fputs("Failed to delete semaphore\n", stderr);
        return -1;
    }
    // The identifier is dead now: the next access opens a fresh set instead
    // of failing on this one for the rest of the process's life.
    sem_id = -1;
    return 0;
}

SInt32 ReadByte2(SInt32 fd, UInt8 i_u8Mux, UInt8 i_u8Control, UInt8* io_pI2cInfo, Bool i_bOthersOff)
{
    KIV_ASSERT_MSG(io_pI2cInfo != nullptr, "__null != io_pI2cInfo");
    return LockedAccess([&]() { return Pca9547ChannelSelect(fd, i_u8Mux, i_u8Control, i_bOthersOff); },
                        [&]() { return ReadByteLong(fd, io_pI2cInfo); });
}

SInt32 WriteByte2(SInt32 fd, UInt8 i_u8Mux, UInt8 i_u8Control, const UInt8* i_pI2cInfo, Bool i_bOthersOff)
{
    KIV_ASSERT_MSG(i_pI2cInfo != nullptr, "__null != i_pI2cInfo");
    return LockedAccess([&]() { return Pca9547ChannelSelect(fd, i_u8Mux, i_u8Control, i_bOthersOff); },
                        [&]() { return WriteByteLong(fd, i_pI2cInfo); });
}

SInt32 ReadByte3(SInt32 fd, UInt8 i_u8Branch, UInt8* io_pI2cInfo)
{
    KIV_ASSERT_MSG(io_pI2cInfo != nullptr, "__null != io_pI2cInfo");
    return LockedAccess([&]() { return GpioChannelSelect(i_u8Branch); },
                        [&]() {
                            SInt32 s32Ret = ReadByteLong(fd, io_pI2cInfo);
                            if (s32Ret < 0)
                                printf(" ======%d %x:%x\n", fd, io_pI2cInfo[0], io_pI2cInfo[1]);
                            return s32Ret;
                        });
}

SInt32 WriteByte3(SInt32 fd, UInt8 i_u8Branch, const UInt8* i_pI2cInfo)
{
    KIV_ASSERT_MSG(i_pI2cInfo != nullptr, "__null != i_pI2cInfo");
    return LockedAccess([&]() { return GpioChannelSelect(i_u8Branch); },
                        [&]() { return WriteByteLong(fd, i_pI2cInfo); });
}
