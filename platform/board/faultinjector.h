// Failure injection for a stand-in unit: a test arms "fail call F with code
// X" (on the n-th call only, or on every call) optionally restricted to one
// unit key (a device path, an I2C address, a register address, a channel
// number...). The unit asks Check() at each call site before doing the work
// and returns the code it gets, so the system's failure paths can be driven
// without a broken board.
//
//   CFaultInjector objFaults;
//   objFaults.FailNth("HI_MPI_VENC_GetStream", 0xA0078005, 3);   // third call fails
//   objFaults.FailAlways("RDWR", EREMOTEIO, "0x50");             // one device only
//   ...
//   int s32Code = objFaults.Check("RDWR", "0x50");   // at the call site
//   if (s32Code != 0) return fail_with(s32Code);
#ifndef PLATFORM_BOARD_FAULTINJECTOR_H
#define PLATFORM_BOARD_FAULTINJECTOR_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CFaultInjector
{
public:
    // Any key: a rule armed with this key matches every unit.
    static const char* const ANY_KEY;

    // Every matching call fails with i_s32Code until Clear().
    void FailAlways(const std::string& i_strCall, int32_t i_s32Code, const std::string& i_strKey = ANY_KEY);
    // Only the i_u32Nth matching call (1 = the next one), counted from now,
    // fails; the rule is spent afterwards.
    void FailNth(const std::string& i_strCall, int32_t i_s32Code, uint32_t i_u32Nth,
                 const std::string& i_strKey = ANY_KEY);
    // Removes the rules of one call (all keys), or every rule.
    void Clear(const std::string& i_strCall);
    void Clear();

    // Called by the stand-in at the call site: counts the call against every
    // armed rule that matches and returns the code of the first one that
    // fires, 0 when the call is to go ahead.
    int32_t Check(const std::string& i_strCall, const std::string& i_strKey = ANY_KEY);
    // Number of times an armed rule fired since construction.
    uint64_t Fired() const;

private:
    struct T_Rule {
        std::string strCall;
        std::string strKey;
        int32_t s32Code;
        uint32_t u32Nth; // 0: every call
        uint32_t u32Seen;
    };
    mutable std::mutex m_objLock;
    std::vector<T_Rule> m_vecRules;
    uint64_t m_u64Fired = 0;
};

#endif
