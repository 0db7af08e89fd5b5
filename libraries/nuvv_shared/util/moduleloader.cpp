#include "util/moduleloader.h"

#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QtEndian>

#include <dlfcn.h>

namespace Util {

namespace {

// Reads the numbers of an ELF file in the file's own byte order.
class ElfReader
{
public:
    explicit ElfReader(QFile* file)
        : m_file(file)
    {
    }

    bool readHeader()
    {
        m_header = m_file->read(64);
        if (m_header.size() < 52 || !m_header.startsWith("\x7f" "ELF"))
            return false;
        m_wide = m_header.at(4) == 2;
        m_bigEndian = m_header.at(5) == 2;
        return m_header.size() >= (m_wide ? 64 : 52);
    }
    bool isWide() const { return m_wide; }
    const QByteArray& header() const { return m_header; }

    // The number of `width` bytes at `offset` of `bytes`.
    quint64 number(const QByteArray& bytes, int offset, int width) const
    {
        if (offset + width > bytes.size())
            return 0;
        const char* at = bytes.constData() + offset;
        switch (width) {
        case 2:
            return m_bigEndian ? qFromBigEndian<quint16>(at) : qFromLittleEndian<quint16>(at);
        case 4:
            return m_bigEndian ? qFromBigEndian<quint32>(at) : qFromLittleEndian<quint32>(at);
        default:
            return m_bigEndian ? qFromBigEndian<quint64>(at) : qFromLittleEndian<quint64>(at);
        }
    }
    // A word of the file's class: 8 bytes in a 64-bit file, 4 in a 32-bit one.
    quint64 word(const QByteArray& bytes, int offset64, int offset32) const
    {
        return m_wide ? number(bytes, offset64, 8) : number(bytes, offset32, 4);
    }
    QByteArray at(quint64 offset, int length)
    {
        return m_file->seek(qint64(offset)) ? m_file->read(length) : QByteArray();
    }

private:
    QFile* m_file;
    QByteArray m_header;
    bool m_wide = false;
    bool m_bigEndian = false;
};

bool within(quint64 offset, quint64 length, quint64 size)
{
    return offset <= size && length <= size - offset;
}

// Why the ELF file at `path` is shorter than its own headers say; empty when it holds all
// they name (or is no ELF file, which the loader refuses itself). The loader maps what the
// program headers name and the process dies of SIGBUS on the first page beyond the file.
QString damageOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    ElfReader elf(&file);
    if (!elf.readHeader())
        return QString();
    const quint64 size = quint64(file.size());
    const QByteArray& header = elf.header();
    const quint64 programOffset = elf.word(header, 0x20, 0x1c);
    const quint64 sectionOffset = elf.word(header, 0x28, 0x20);
    const int programEntry = int(elf.number(header, elf.isWide() ? 0x36 : 0x2a, 2));
    const int programCount = int(elf.number(header, elf.isWide() ? 0x38 : 0x2c, 2));
    const int sectionEntry = int(elf.number(header, elf.isWide() ? 0x3a : 0x2e, 2));
    const int sectionCount = int(elf.number(header, elf.isWide() ? 0x3c : 0x30, 2));
    if (!within(programOffset, quint64(programEntry) * programCount, size))
        return QStringLiteral("its program headers lie beyond its end");
    if (sectionOffset != 0 && !within(sectionOffset, quint64(sectionEntry) * sectionCount, size))
        return QStringLiteral("its section headers lie beyond its end");
    for (int i = 0; i < programCount; ++i) {
        const QByteArray entry = elf.at(programOffset + quint64(i) * programEntry, programEntry);
        const quint64 offset = elf.word(entry, 0x08, 0x04);
        const quint64 length = elf.word(entry, 0x20, 0x10);
        if (!within(offset, length, size))
            return QStringLiteral("a segment of %1 bytes at %2 lies beyond its end of %3").arg(length).arg(offset).arg(size);
    }
    for (int i = 0; sectionOffset != 0 && i < sectionCount; ++i) {
        const QByteArray entry = elf.at(sectionOffset + quint64(i) * sectionEntry, sectionEntry);
        constexpr quint64 noBits = 8;
        if (elf.number(entry, 0x04, 4) == noBits)
            continue;
        const quint64 offset = elf.word(entry, 0x18, 0x10);
        const quint64 length = elf.word(entry, 0x20, 0x14);
        if (!within(offset, length, size))
            return QStringLiteral("a section of %1 bytes at %2 lies beyond its end of %3").arg(length).arg(offset).arg(size);
    }
    return QString();
}

} // namespace

ModuleLoader::ModuleLoader(const QString& module, const void* anchor)
    : m_module(module)
    , m_anchor(anchor)
{
}

QFunctionPointer ModuleLoader::resolve(const char* function, QString* error) const
{
    Dl_info info{};
    if (!dladdr(m_anchor, &info) || !info.dli_fname) {
        if (error)
            *error = QStringLiteral("the caller's library is unknown");
        return nullptr;
    }
    const QString folder = QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
    QLibrary library(folder + QLatin1Char('/') + m_module);
    // A damaged module is refused as a missing one is: loading it would end the process.
    const QString file = QStringLiteral("%1/lib%2.so").arg(folder, m_module);
    const QString damage = damageOf(file);
    if (!damage.isEmpty()) {
        if (error)
            *error = QStringLiteral("Cannot load library %1: (the file is damaged: %2)").arg(file, damage);
        return nullptr;
    }
    if (!library.load()) {
        if (error)
            *error = library.errorString();
        return nullptr;
    }
    QFunctionPointer resolved = library.resolve(function);
    if (!resolved && error)
        *error = QStringLiteral("%1 has no function %2").arg(library.fileName(), QLatin1String(function));
    return resolved;
}

} // namespace Util
