#pragma once

#include "testservice.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Checks of the file parts that report uploads carry.
namespace FormParts {

const NuvvTest::LoggedPart* find(const NuvvTest::LoggedRequest& request, const QByteArray& name);
// What the entries of one uploaded ZIP may inflate to in all.
constexpr qint64 maxInflatedSize = 256 * 1024 * 1024;

// True when every entry of the ZIP reads back whole and matches its CRC, and all of them
// together inflate to at most maxInflatedSize; nothing is held in memory whole.
bool zipReadsBack(const QByteArray& bytes);
// A file part's name as a plain file name, never a path.
bool safeFileName(const QByteArray& name);

// Writes each file into `folder` under its name, a repeated name numbered ("a.zip (2)").
// On any failure the folder goes, so a failed request leaves nothing.
bool keepFiles(const QString& folder, const QList<QPair<QString, QByteArray>>& files);

} // namespace FormParts
