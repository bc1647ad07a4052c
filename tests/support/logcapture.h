// Test helper: collects the messages logged to "CATEGORY" while it lives.
#ifndef TESTS_SUPPORT_LOGCAPTURE_H
#define TESTS_SUPPORT_LOGCAPTURE_H

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace log4cpp {
class Appender;
}

class CLogCapture
{
public:
    struct Line {
        int s32Priority;
        std::string strText;
    };
    explicit CLogCapture(int i_s32MaxPriority = 700);
    ~CLogCapture();
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    std::vector<Line> Lines() const;
    // Number of captured lines whose text contains the given piece.
    size_t Count(const std::string& i_strPiece) const;
    size_t Count(int i_s32Priority, const std::string& i_strPiece) const;
    bool Contains(const std::string& i_strPiece) const { return Count(i_strPiece) > 0; }
    void Clear();
    // Called with each line as it is logged, on the logging thread and before
    // the logging call returns: for a state that must be read at that moment
    // rather than whenever a poll sees the line. Null: none.
    void SetWatcher(std::function<void(const Line&)> i_fnWatcher);

    void Add(int i_s32Priority, const std::string& i_strText);

private:
    // On the heap: a capture often lives on a test's stack, where a
    // std::mutex is never destroyed as far as ThreadSanitizer sees, so a
    // later mutex at the same stack address (a CMutex of a test's object)
    // would inherit its lock order and show a cycle that no thread can
    // run into. Freed memory ends every mutex in it for the sanitizer.
    std::unique_ptr<std::mutex> m_pMutex{new std::mutex};
    std::vector<Line> m_vecLines;
    std::function<void(const Line&)> m_fnWatcher;
    log4cpp::Appender* m_pAppender;
    int m_s32OldPriority;
};

#endif
