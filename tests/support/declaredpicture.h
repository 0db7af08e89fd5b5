#pragma once

#include <QByteArray>
#include <QStringList>

namespace NuvvTest {

// A valid grey PNG of `width` × `height` pixels of one shade, written row by row without
// holding the picture: 16000 × 16000 is a file of about 250 KB that decodes to 256 MB
// (1 GB as 32-bit colour), the picture bomb a hostile peer or service sends.
QByteArray declaredPng(int width, int height, int shade = 0x80);

// A file of the pictures' fuzz corpus, by name.
QString pictureCorpusFile(const QString& name);
// The picture bombs of that corpus and of the seeds made at build time: files of a few
// bytes to a few hundred kilobytes for which Qt's readers allocated hundreds of megabytes or
// worked for seconds, each of another form.
QStringList pictureBombs();
// A row of the current test function's table for each of those bombs, named by its file, with
// its path in the column "path".
void addPictureBombRows();

} // namespace NuvvTest
