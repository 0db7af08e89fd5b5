#pragma once

#include <QByteArray>

namespace NuvvTest {

// A valid grey PNG of `width` × `height` pixels of one shade, written row by row without
// holding the picture: 16000 × 16000 is a file of about 250 KB that decodes to 256 MB
// (1 GB as 32-bit colour), the picture bomb a hostile peer or service sends.
QByteArray declaredPng(int width, int height, int shade = 0x80);

} // namespace NuvvTest
