/*
 * Hooks a temporary appender into a log4cpp category and stores each message it receives. The
 * constructor installs the appender and the destructor removes it, while Add runs on whichever
 * thread logs. One mutex guards the lines and the watcher, so tests can query during logging.
 */
#include "logcapture.h"

#include <utility>

#include <log4cpp/AppenderSkeleton.hh>
#include <log4cpp/Category.hh>
#include <log4cpp/LoggingEvent.hh>

namespace {

class CCaptureAppender : public log4cpp::AppenderSkeleton
{
public:
    explicit CCaptureAppender(CLogCapture* i_pOwner) : AppenderSkeleton("capture"), m_pOwner(i_pOwner) {}
    void close() override {}
    bool requiresLayout() const override { return false; }
    void setLayout(log4cpp::Layout*) override {}

protected:
    void _append(const log4cpp::LoggingEvent& i_objEvent) override
    {
        m_pOwner->Add(i_objEvent.priority, i_objEvent.message);
    }

private:
    CLogCapture* m_pOwner;
};

} // namespace

CLogCapture::CLogCapture(int i_s32MaxPriority)
{
    log4cpp::Category& cat = log4cpp::Category::getInstance("CATEGORY");
    // The category's own priority, not the inherited one, so an unset value is restored as unset.
    // Overlapping captures must end in reverse order.
    m_s32OldPriority = cat.getPriority();
    cat.setPriority(i_s32MaxPriority);
    m_pAppender = new CCaptureAppender(this);
    cat.addAppender(m_pAppender); // the category owns it
}

CLogCapture::~CLogCapture()
{
    log4cpp::Category& cat = log4cpp::Category::getInstance("CATEGORY");
    // Also deletes the appender, which holds a raw pointer to this object.
    cat.removeAppender(m_pAppender);
    cat.setPriority(m_s32OldPriority);
}

void CLogCapture::Add(int i_s32Priority, const std::string& i_strText)
{
    std::lock_guard<std::mutex> lock(*m_pMutex);
    m_vecLines.push_back({i_s32Priority, i_strText});
    // Runs under the lock: a watcher that calls Lines, Count, Clear or SetWatcher, or logs to this
    // category, would deadlock.
    if (m_fnWatcher)
        m_fnWatcher(m_vecLines.back());
}

void CLogCapture::SetWatcher(std::function<void(const Line&)> i_fnWatcher)
{
    // Waits for a running watcher, so the old one is finished on return.
    std::lock_guard<std::mutex> lock(*m_pMutex);
    m_fnWatcher = std::move(i_fnWatcher);
}

std::vector<CLogCapture::Line> CLogCapture::Lines() const
{
    std::lock_guard<std::mutex> lock(*m_pMutex);
    return m_vecLines;
}

size_t CLogCapture::Count(const std::string& i_strPiece) const
{
    std::lock_guard<std::mutex> lock(*m_pMutex);
    size_t n = 0;
    for (const Line& l : m_vecLines)
        n += l.strText.find(i_strPiece) != std::string::npos;
    return n;
}

size_t CLogCapture::Count(int i_s32Priority, const std::string& i_strPiece) const
{
    std::lock_guard<std::mutex> lock(*m_pMutex);
    size_t n = 0;
    // Matches the priority exactly, not as a threshold; an empty piece matches any text.
    for (const Line& l : m_vecLines)
        n += l.s32Priority == i_s32Priority && l.strText.find(i_strPiece) != std::string::npos;
    return n;
}

void CLogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(*m_pMutex);
    m_vecLines.clear();
}
