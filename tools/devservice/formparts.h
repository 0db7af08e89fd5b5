#pragma once

#include "testservice.h"

#include <QByteArray>

// Checks of the file parts that report uploads carry.
namespace FormParts {

const NuvvTest::LoggedPart* find(const NuvvTest::LoggedRequest& request, const QByteArray& name);
// True when every entry of the ZIP reads back whole and matches its CRC.
bool zipReadsBack(const QByteArray& bytes);
// A file part's name as a plain file name, never a path.
bool safeFileName(const QByteArray& name);

} // namespace FormParts
