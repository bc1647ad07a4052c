// Helpers of the I2C tests: capturing what the bus functions print on
// standard error or output, and reading the bus semaphore's value.
#ifndef TESTS_SUPPORT_I2CTESTUTIL_H
#define TESTS_SUPPORT_I2CTESTUTIL_H

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/sem.h>
#include <unistd.h>

// Sends one standard stream into a temporary file until Take().
class CStreamCapture
{
public:
    explicit CStreamCapture(FILE* io_pStream) : m_pStream(io_pStream), m_s32Fd(fileno(io_pStream))
    {
        fflush(m_pStream);
        char szPath[] = "/tmp/kivi2ccap.XXXXXX";
        m_s32File = mkstemp(szPath);
        unlink(szPath);
        m_s32Saved = dup(m_s32Fd);
        dup2(m_s32File, m_s32Fd);
    }
    ~CStreamCapture() { Take(); }
    // Everything printed since the start; the stream goes back to its place.
    std::string Take()
    {
        if (m_s32Saved < 0)
            return m_strText;
        fflush(m_pStream);
        dup2(m_s32Saved, m_s32Fd);
        close(m_s32Saved);
        m_s32Saved = -1;
        lseek(m_s32File, 0, SEEK_SET);
        char szBuf[4096];
        ssize_t n;
        while ((n = read(m_s32File, szBuf, sizeof(szBuf))) > 0)
            m_strText.append(szBuf, size_t(n));
        close(m_s32File);
        return m_strText;
    }

private:
    FILE* m_pStream;
    int m_s32Fd;
    int m_s32File = -1;
    int m_s32Saved = -1;
    std::string m_strText;
};

// The bus lock's key, shared by every process of the board.
const key_t I2C_SEM_KEY = 0x12345678;

// Value of the bus semaphore, -1 when there is no such set.
inline int I2cSemValue()
{
    int s32Id = semget(I2C_SEM_KEY, 1, 0);
    return s32Id < 0 ? -1 : semctl(s32Id, 0, GETVAL);
}

// n copies of a line.
inline std::string Times(int n, const std::string& i_strLine)
{
    std::string strOut;
    for (int i = 0; i < n; ++i)
        strOut += i_strLine;
    return strOut;
}

#endif
