/*
 * Keeps one atomic sink pointer for the whole process; null means none is installed.
 */
#include "encoder/tsrecordsink.h"

#include <atomic>

namespace {
std::atomic<CTSRecordSink*> s_pSink{nullptr};
}

void CTSRecordSink::Install(CTSRecordSink* i_pSink)
{
    s_pSink.store(i_pSink);
}

CTSRecordSink* CTSRecordSink::Installed()
{
    return s_pSink.load();
}
