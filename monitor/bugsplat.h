#pragma once

#include "interprocesshelper.h"

#include <QByteArray>
#include <QHttpPart>
#include <QList>
#include <QString>

// The crash-report service's upload form.
namespace bugsplat {

// The form's parts in order: prod, ver, database, key, email, comments, optFile1 and,
// when `dump` is not empty, upload_file_minidump.
QList<QHttpPart> prepareReport(const QByteArray& attachment, const QString& attachmentName, const QByteArray& dump,
                               const QString& dumpName, const CrashCommand& command);

} // namespace bugsplat
