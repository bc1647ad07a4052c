/*
 * Keeps one process-wide list of chip pointers, which it does not own, and guards it with a mutex.
 */
#include "chipmodel.h"

#include <algorithm>
#include <mutex>

namespace {
std::mutex& Lock()
{
    // Made on first use, so a chip registered during another file's static initialisation finds
    // the lock and the list ready.
    static std::mutex s_objLock;
    return s_objLock;
}

std::vector<IChipModel*>& Chips()
{
    static std::vector<IChipModel*> s_vecChips;
    return s_vecChips;
}
} // namespace

void CChipModels::Register(IChipModel* i_pChip)
{
    std::lock_guard<std::mutex> objGuard(Lock());
    if (std::find(Chips().begin(), Chips().end(), i_pChip) == Chips().end())
        Chips().push_back(i_pChip);
}

void CChipModels::Unregister(IChipModel* i_pChip)
{
    std::lock_guard<std::mutex> objGuard(Lock());
    Chips().erase(std::remove(Chips().begin(), Chips().end(), i_pChip), Chips().end());
}

std::vector<IChipModel*> CChipModels::All()
{
    std::lock_guard<std::mutex> objGuard(Lock());
    return Chips();
}

IChipModel* CChipModels::Find(const std::string& i_strName)
{
    // Walks a copy, so the lock is not held while Name() runs; a chip must stay alive until the
    // search ends.
    for (IChipModel* pChip : All()) {
        if (pChip->Name() == i_strName)
            return pChip;
    }
    return nullptr;
}
