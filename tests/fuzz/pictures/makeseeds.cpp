// Writes the picture seeds that are made rather than kept: the folder given receives the
// JPEG of 20000 empty scans over 4096 × 4096 (200 KB, so not kept in the corpus).

#include "declaredjpeg.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QFile file(folder.filePath(QStringLiteral("jpeg_4096_square_20000_empty_scans.jpg")));
    const QByteArray bytes = NuvvFuzz::declaredJpeg(4096, 4096, 20000);
    if (!folder.mkpath(QStringLiteral(".")) || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return 1;
    }
    return 0;
}
