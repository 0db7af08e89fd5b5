/*
 * Packs a report as two ZIP archives: one with the dump alone, and an attachment with the system
 * details, the logs and the additional files. create packs the dump first, because write subtracts
 * its size from the limit to get the budget for the rest. Logs are added before the additional
 * files and so have the first claim on that budget. Apart from logs that are .7z archives already,
 * each file goes through sevenZipOf and addPiece, which wrap it in a 7-Zip archive of its own and
 * leave it out when it does not fit.
 */
#include "reportarchive.h"

#include "breakpadutils.h"
#include "logrotator.h"
#include "sevenzipwriter.h"

#include "util/encryptedfile.h"
#include "util/logging.h"

#include <K7Zip>
#include <KZip>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

namespace {

// A regular file, readable by all and writable by its owner, for entries whose content is made in
// memory.
const mode_t storedMode = 0100644;

// A 7-Zip archive of one entry holding `content` with the metadata of `info`, its name
// whole whatever its script; empty when the archive could not be built.
QByteArray sevenZipOf(const QFileInfo& info, const QByteArray& content)
{
    // The writer works on a path, so the archive is built in a temporary folder and read back. The
    // folder is removed with its contents when the function returns, on failure too.
    const QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("piece.7z"));
    SevenZipWriter writer(path, {}, SevenZipWriter::Plain);
    bool written = scratch.isValid() && writer.open();
    if (written) {
        writer.addEntry({info.fileName(), quint32(BreakpadUtils::unixMode(info.permissions())), info.lastRead(),
                         info.lastModified()});
        written = writer.write(content) && writer.finish();
    }
    QFile piece(path);
    if (!written || !piece.open(QIODevice::ReadOnly)) {
        qCWarning(lcBreakpad) << "A report piece cannot be packed:" << info.fileName() << writer.errorString();
        return QByteArray();
    }
    return piece.readAll();
}

// Adds a 7-Zip piece as "<name>.7z" when it is smaller than the budget left.
void addPiece(KArchive* archive, qint64* budget, const QString& name, const QByteArray& piece)
{
    // An empty piece means that packing failed, which sevenZipOf has already logged.
    if (piece.isEmpty())
        return;
    if (piece.size() < *budget) {
        archive->writeFile(name + QStringLiteral(".7z"), piece, storedMode);
        *budget -= piece.size();
    } else {
        qCWarning(lcBreakpad) << "Left out of the report:" << name << "budget" << *budget << "size" << piece.size();
    }
}

// A rotated log archive that does not decrypt to a 7-Zip archive (another key, a cut
// file) would only carry noise.
bool opensAs7Zip(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    // The archive works on the buffer through a pointer, so the buffer is declared first and
    // outlives it.
    K7Zip archive(&buffer);
    if (!archive.open(QIODevice::ReadOnly))
        return false;
    archive.close();
    return true;
}

} // namespace

AttachmentsCreator::Result ReportArchive::create(const AttachmentsCreator::Arguments& arguments)
{
    AttachmentsCreator::Result result;
    // Without a readable dump both outputs stay empty, and its size of 0 then takes nothing from
    // the attachment's budget.
    compressDump(arguments.dumpPath, &result.dump, &result.dumpName);

    QBuffer buffer(&result.attachment);
    const bool written = write(arguments, result.dump.size(), &buffer, &result.error);
    buffer.close();
    // A cut archive would go out as a broken or empty report.
    if (!written)
        result.attachment.clear();
    return result;
}

bool ReportArchive::write(const AttachmentsCreator::Arguments& arguments, qint64 dumpSize, QIODevice* device,
                                         QString* error)
{
    KZip zip(device);
    if (!zip.open(QIODevice::WriteOnly)) {
        *error = zip.errorString();
        qCWarning(lcBreakpad) << "The report archive cannot be written:" << *error;
        return false;
    }
    // The pieces are 7-Zip archives already, so the outer ZIP only stores them, and an entry's
    // data takes as many bytes as the budget is charged for it.
    zip.setCompression(KZip::NoCompression);
    zip.writeFile(QStringLiteral("system_info.txt"), SystemDetails::toText(arguments.systemDetails), storedMode);

    // What the dump and the bytes written so far leave of maxSize: with a limit of 10,000,000, a
    // dump of 4,000,000 and 2,000 on the device, 5,998,000 remain.
    qint64 budget = arguments.maxSize - dumpSize - device->size();
    if (!arguments.logDir.isEmpty() && budget > 0)
        compressLogs(&zip, budget, arguments.logDir, arguments.rotatableLogsFilter, arguments.nonRotatableLogsFilter);
    // Measured on the device again, because compressLogs lowers only its own copy of the budget.
    // This also counts the ZIP headers written with the entries.
    budget = arguments.maxSize - dumpSize - device->size();
    if (!arguments.additionalAttachments.isEmpty() && budget > 0)
        compressAdditionalAttachments(&zip, budget, arguments.additionalAttachments);

    // Closing writes the ZIP's central directory, without which the entries cannot be found, so
    // success is reported only after it.
    if (!zip.close()) {
        *error = zip.errorString();
        qCWarning(lcBreakpad) << "The report archive cannot be completed:" << *error;
        return false;
    }
    return true;
}

void ReportArchive::compressDump(const QString& dumpPath, QByteArray* dump, QString* dumpName)
{
    if (dumpPath.isEmpty())
        return;
    QFile file(dumpPath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    QBuffer buffer(dump);
    buffer.open(QIODevice::WriteOnly);
    KZip zip(&buffer);
    if (!zip.open(QIODevice::WriteOnly)) {
        qCWarning(lcBreakpad) << zip.errorString();
        return;
    }
    const QFileInfo info(file);
    zip.writeFile(info.fileName(), file.readAll(), BreakpadUtils::unixMode(info.permissions()), info.owner(),
                  info.group(), info.lastRead(), info.lastModified());
    file.close();
    // The name is set only once the archive is complete. It keeps what stands before the first
    // dot: "a1.b2.dmp" becomes "a1.zip".
    if (zip.close()) {
        buffer.close();
        *dumpName = info.fileName().section(QLatin1Char('.'), 0, 0) + QStringLiteral(".zip");
    } else {
        qCWarning(lcBreakpad) << zip.errorString();
        dump->clear();
    }
}

void ReportArchive::compressLogs(KArchive* archive, qint64 budget, const QString& logDir,
                                      const QStringList& rotatableLogsFilter,
                                      const QStringList& nonRotatableLogsFilter)
{
    const QDir dir(logDir);
    if (!dir.exists())
        return;
    for (const bool rotatable : {true, false}) {
        const QStringList filter = rotatable ? rotatableLogsFilter : nonRotatableLogsFilter;
        // An empty filter would make entryInfoList match every file in the folder.
        if (filter.isEmpty())
            continue;
        // Newest first, so recent logs claim the budget before older ones. A file that does not
        // fit does not end the loop: a smaller, older one may still go in.
        const QFileInfoList files = dir.entryInfoList(filter, QDir::Files, QDir::Time);
        for (const QFileInfo& info : files) {
            const QString name = info.fileName();
            // A file listed by its exact name as non-rotatable waits for the second pass, which
            // reads it without decrypting. Taking it here too would add it twice.
            if (rotatable && nonRotatableLogsFilter.contains(name, Qt::CaseSensitive))
                continue;
            // The engine seals each line of its own logs itself: they go as stored, which
            // the program key would only turn into noise.
            const bool decrypt = rotatable && name != LogRotator::logFileName(LogRotator::Talk)
                && name != LogRotator::logFileName(LogRotator::Xmpp);
            EncryptedFile file(info.filePath());
            if (decrypt)
                file.setEncryption(StreamCipherEncryption::Decrypt, StreamCipherEncryption::Aes128Cbc);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray content = decrypt ? file.readAllDecrypted() : file.readAll();
            file.close();
            if (name.endsWith(QLatin1String(".7z"))) {
                if (rotatable && !opensAs7Zip(content)) {
                    qCWarning(lcBreakpad) << "Left out of the report, not a readable archive:" << name;
                    continue;
                }
                // An archive goes in as it is, with the metadata of its file, since packing it
                // again would gain little.
                if (content.size() < budget) {
                    archive->writeFile(name, content, BreakpadUtils::unixMode(info.permissions()), info.owner(),
                                       info.group(), info.lastRead(), info.lastModified());
                    budget -= content.size();
                }
                continue;
            }
            addPiece(archive, &budget, name, sevenZipOf(info, content));
        }
    }
}

void ReportArchive::compressAdditionalAttachments(KArchive* archive, qint64 budget, const QStringList& files)
{
    // The ZIP writer keeps one directory entry per name, so a second file of an equal
    // name would hide the first: it is numbered instead.
    QSet<QString> used;
    for (const QString& path : files) {
        const QFileInfo info(path);
        // A file over the budget is not read at all: reading it whole could take all memory.
        if (info.size() >= budget) {
            qCWarning(lcBreakpad) << "Left out of the report:" << info.fileName() << "budget" << budget << "size"
                                  << info.size();
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString name = info.fileName();
        // Counting starts at 2 and always from the plain name: three files called a.log become
        // "a.log", "a.log (2)" and "a.log (3)", to which addPiece appends ".7z". Inside its piece
        // each is still called a.log.
        for (int n = 2; used.contains(name); ++n)
            name = QStringLiteral("%1 (%2)").arg(info.fileName()).arg(n);
        used.insert(name);
        // The check above used the unpacked size; addPiece compares the packed one, and only that
        // is charged to the budget.
        addPiece(archive, &budget, name, sevenZipOf(info, file.readAll()));
    }
}

// C linkage keeps the name unmangled, so it can be looked up by its plain text once the module is
// loaded. The result is written through the pointer, which must not be null.
extern "C" Q_DECL_EXPORT void nuvvCreateReportAttachment(const AttachmentsCreator::Arguments& arguments,
                                                         AttachmentsCreator::Result* result)
{
    *result = ReportArchive::create(arguments);
}

extern "C" Q_DECL_EXPORT bool nuvvWriteReportAttachment(const AttachmentsCreator::Arguments& arguments,
                                                        qint64 dumpSize, QIODevice* device, QString* error)
{
    return ReportArchive::write(arguments, dumpSize, device, error);
}
