#pragma once

#include "bugrpt/attachmentscreator.h"

class KArchive;

// The report archives on KArchive behind AttachmentsCreator, which loads this module when
// it first packs a report: the start maps none of the archive libraries.
class ReportArchive
{
public:
    static AttachmentsCreator::Result create(const AttachmentsCreator::Arguments& arguments);
    static bool write(const AttachmentsCreator::Arguments& arguments, qint64 dumpSize, QIODevice* device,
                      QString* error);

private:
    static void compressDump(const QString& dumpPath, QByteArray* dump, QString* dumpName);
    static void compressLogs(KArchive* archive, qint64 budget, const QString& logDir,
                             const QStringList& rotatableLogsFilter, const QStringList& nonRotatableLogsFilter);
    static void compressAdditionalAttachments(KArchive* archive, qint64 budget, const QStringList& files);
};
