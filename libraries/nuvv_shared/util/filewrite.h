#pragma once

#include <QByteArray>
#include <QString>

class QImage;

namespace Util {

// Why user data did not reach the disk.
enum class WriteFailure {
    None,
    // The device or the user's quota is full, or the file may grow no further.
    NoSpace,
    Other,
};

// What the last failed system call tells; read right after the failed open, write, flush or
// close, before anything else can change errno.
WriteFailure lastWriteFailure();

// A few plain words for the user, empty for None.
QString writeFailureText(WriteFailure failure);

// Writes `data` whole to `path`. The file at `path` is replaced only once every byte has
// reached the disk; on failure it stays as it was and nothing half-written is left.
WriteFailure writeFileWhole(const QString& path, const QByteArray& data);

// Encodes `image` in `format` (null: from the path's suffix) and writes it whole as above.
WriteFailure saveImageWhole(const QImage& image, const QString& path, const char* format = nullptr,
                            int quality = -1);

} // namespace Util
