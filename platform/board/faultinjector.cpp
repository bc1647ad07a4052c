/*
 * Holds an ordered list of armed failures and decides for each call whether it is to fail. The
 * arming calls append rules, and Check() walks them, counts, and drops those that are spent. One
 * mutex covers the list and the counter, so tests may arm rules while other threads call Check().
 */
#include "faultinjector.h"

#include <algorithm>

const char* const CFaultInjector::ANY_KEY = "*";

void CFaultInjector::FailAlways(const std::string& i_strCall, int32_t i_s32Code, const std::string& i_strKey)
{
    std::lock_guard<std::mutex> objGuard(m_objLock);
    // The first 0 is u32Nth, which Check() takes as "every call", so such a rule is never counted
    // or spent.
    m_vecRules.push_back(T_Rule{i_strCall, i_strKey, i_s32Code, 0, 0});
}

void CFaultInjector::FailNth(const std::string& i_strCall, int32_t i_s32Code, uint32_t i_u32Nth,
                             const std::string& i_strKey)
{
    std::lock_guard<std::mutex> objGuard(m_objLock);
    // n = 0 would mean "always" internally; a test asking for the 0th call means the next one.
    m_vecRules.push_back(T_Rule{i_strCall, i_strKey, i_s32Code, i_u32Nth ? i_u32Nth : 1, 0});
}

void CFaultInjector::Clear(const std::string& i_strCall)
{
    std::lock_guard<std::mutex> objGuard(m_objLock);
    m_vecRules.erase(
        std::remove_if(m_vecRules.begin(), m_vecRules.end(), [&](const T_Rule& r) { return r.strCall == i_strCall; }),
        m_vecRules.end());
}

void CFaultInjector::Clear()
{
    std::lock_guard<std::mutex> objGuard(m_objLock);
    m_vecRules.clear();
}

int32_t CFaultInjector::Check(const std::string& i_strCall, const std::string& i_strKey)
{
    std::lock_guard<std::mutex> objGuard(m_objLock);
    int32_t s32Code = 0;
    for (auto it = m_vecRules.begin(); it != m_vecRules.end();) {
        // A call checked without a key carries "*" itself, so it matches only rules armed for any
        // key.
        if (it->strCall != i_strCall || (it->strKey != ANY_KEY && it->strKey != i_strKey)) {
            ++it;
            continue;
        }
        if (it->u32Nth == 0) {
            // Rules are tried in arming order, and the first code found is kept.
            if (s32Code == 0)
                s32Code = it->s32Code;
            ++it;
            continue;
        }
        // Every n-th rule counts this call, even when another rule already fired.
        if (++it->u32Seen == it->u32Nth) {
            if (s32Code == 0)
                s32Code = it->s32Code;
            // A rule armed with n = 3 counts 1, 2, then fires and goes at 3. It is spent even if
            // an earlier rule supplied the code.
            it = m_vecRules.erase(it);
            continue;
        }
        ++it;
    }
    // Counts failed calls: two rules firing on one call add 1.
    if (s32Code != 0)
        ++m_u64Fired;
    return s32Code;
}

uint64_t CFaultInjector::Fired() const
{
    std::lock_guard<std::mutex> objGuard(m_objLock);
    return m_u64Fired;
}
