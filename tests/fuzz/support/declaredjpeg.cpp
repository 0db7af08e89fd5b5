#include "declaredjpeg.h"

#include <QtEndian>

namespace NuvvFuzz {

namespace {

QByteArray segment(quint8 marker, const QByteArray& body)
{
    QByteArray bytes(4, '\0');
    bytes[0] = char(0xff);
    bytes[1] = char(marker);
    qToBigEndian<quint16>(quint16(body.size() + 2), bytes.data() + 2);
    return bytes + body;
}

} // namespace

QByteArray declaredJpeg(int width, int height, int scans)
{
    QByteArray jpeg = QByteArray::fromHex("ffd8");
    jpeg += segment(0xdb, QByteArray(1, '\0') + QByteArray(64, '\1')); // quantisation table 0, all ones
    QByteArray frame(6, '\0');
    frame[0] = 8; // bits per sample
    qToBigEndian<quint16>(quint16(height), frame.data() + 1);
    qToBigEndian<quint16>(quint16(width), frame.data() + 3);
    frame[5] = 1; // one component: id 1, sampling 1 × 1, table 0
    frame += QByteArray::fromHex("011100");
    jpeg += segment(0xc2, frame); // progressive
    // DC table 0: one code of one bit for the difference category 0.
    jpeg += segment(0xc4, QByteArray::fromHex("00") + QByteArray::fromHex("01") + QByteArray(15, '\0')
                              + QByteArray::fromHex("00"));
    // DC scans of component 1 (spectral 0 to 0, no approximation), with no data behind them.
    const QByteArray scan = segment(0xda, QByteArray::fromHex("0101000000" "00"));
    for (int i = 0; i < scans; ++i)
        jpeg += scan;
    jpeg += QByteArray::fromHex("ffd9");
    return jpeg;
}

} // namespace NuvvFuzz
