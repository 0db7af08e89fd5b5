#pragma once

#include <QDataStream>
#include <QVariantHash>

// Reads the global settings of earlier versions, a hash of texts to variants in Qt's
// data-stream form, from bytes that may be damaged. Every count is checked against the
// bytes left before anything is read or reserved, nesting is limited, and only the value
// types settings ever held are accepted: anything else is damage.
class LegacySettingsStream
{
public:
    // The content of the legacy settings file: Qt-compressed; the magic "N00V", a number
    // and the hash, in the Qt 4.6 stream format. False when anything does not fit.
    static bool readFile(const QByteArray& file, QVariantHash* settings);
    // The hash alone, as the old settings table kept it.
    static bool readHash(const QByteArray& data, int streamVersion, QVariantHash* settings);

    // Larger settings were never written; a larger file or content is damage.
    static const int maxSize;
};
