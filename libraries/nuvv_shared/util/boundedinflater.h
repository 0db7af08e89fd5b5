#pragma once

#include <QByteArray>

// Inflates zlib data that comes from outside (files, database rows, replies) without
// trusting the sizes it claims: the output grows only as inflated data arrives and the
// reader's cap stops it. Each thread keeps one inflate state and resets it per call.
class BoundedInflater
{
public:
    enum Status {
        Ok = 0,
        // Not a complete zlib stream.
        Damaged = 1,
        // Inflates to more than the cap.
        TooLarge = 2,
    };

    // Qt's compressed form: a 4-byte big-endian length, then a zlib stream. The length
    // is only a hint; the data decides. Empty on any failure.
    static QByteArray uncompress(const QByteArray& data, int maxSize, Status* status = nullptr);
    // A bare zlib stream of `size` bytes at `data`.
    static QByteArray inflate(const char* data, int size, int maxSize, Status* status = nullptr,
                              int sizeHint = 0);

    // As uncompress(), into *out, whose memory serves again when it is large enough: a
    // thread reading many small records keeps one buffer. Empty on any failure.
    static Status uncompressInto(const char* data, int size, int maxSize, QByteArray* out);
};
