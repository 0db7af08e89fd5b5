#include "breakpadutils.h"

#include <QDebug>

#include <cstdlib>

#include <sys/stat.h>

namespace BreakpadUtils {

void crash()
{
    // Volatile on both levels: the compiler may neither assume the pointer null nor drop
    // the read.
    volatile int* volatile nowhere = nullptr;
    qWarning() << "Crashing on purpose:" << *nowhere;
    std::abort();
}

mode_t unixMode(QFile::Permissions permissions)
{
    mode_t mode = S_IFREG;
    const std::pair<QFile::Permission, mode_t> bits[] = {
        {QFile::ReadOwner, S_IRUSR}, {QFile::WriteOwner, S_IWUSR}, {QFile::ExeOwner, S_IXUSR},
        {QFile::ReadGroup, S_IRGRP}, {QFile::WriteGroup, S_IWGRP}, {QFile::ExeGroup, S_IXGRP},
        {QFile::ReadOther, S_IROTH}, {QFile::WriteOther, S_IWOTH}, {QFile::ExeOther, S_IXOTH}};
    for (const auto& bit : bits) {
        if (permissions.testFlag(bit.first))
            mode |= bit.second;
    }
    return mode;
}

} // namespace BreakpadUtils
