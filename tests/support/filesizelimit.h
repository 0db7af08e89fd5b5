#pragma once

#include <QtGlobal>

#include <csignal>

#include <sys/resource.h>

namespace NuvvTest {

// While it lives, no file of this process grows past `bytes`: a write that would fails
// after writing what fits, as on a device that fills up.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Past the limit a write fails instead of the process ending.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }

    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_previous); }

private:
    Q_DISABLE_COPY(FileSizeLimit)
    rlimit m_previous{};
};

} // namespace NuvvTest
