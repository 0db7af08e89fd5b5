#pragma once

#include <QByteArray>

#include <functional>

namespace NuvvTest {

// Runs `body` in a child process that may map at most `bytes` more than the test
// process has mapped now, so that an allocation past that fails there (and a reader
// that asks for it crashes the child) instead of passing unseen. True when the body
// returned true. Builds with AddressSanitizer reserve address space of their own: there
// the body runs in the child without a ceiling.
bool runsWithinMemory(qint64 bytes, const std::function<bool()>& body);

// Qt's compressed form of `size` zero bytes with `claimed` as its length word, made
// piece by piece so that the test never holds the inflated data.
QByteArray compressedZeros(qint64 size, quint32 claimed);

} // namespace NuvvTest
