#pragma once

#include "testservice.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Checks of the file parts that report uploads carry.
namespace FormParts {

const NuvvTest::LoggedPart* find(const NuvvTest::LoggedRequest& request, const QByteArray& name);
// The parts a report form may have.
constexpr int maxParts = 64;
// Refuses a form of more than maxParts parts (413), before any of them is worked on.
void requireFewParts(const NuvvTest::LoggedRequest& request);
// What the entries of one uploaded ZIP may inflate to in all.
constexpr qint64 maxInflatedSize = 256 * 1024 * 1024;

// True when every entry of the ZIP reads back whole and matches its CRC, and all of them
// together inflate to at most maxInflatedSize; nothing is held in memory whole.
bool zipReadsBack(const QByteArray& bytes);
// A file part's name as a plain file name, never a path.
bool safeFileName(const QByteArray& name);

// The names keepFiles() gives files of these names: a repeated name numbered ("a.zip (2)").
QStringList storedNames(const QStringList& names);
// Writes each file into `folder` under its name as storedNames() gives it. On any
// failure the folder goes, so a failed request leaves nothing.
bool keepFiles(const QString& folder, const QList<QPair<QString, QByteArray>>& files);

} // namespace FormParts
