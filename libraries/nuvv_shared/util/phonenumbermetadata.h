#pragma once

#include "util/phonenumberterritory.h"

#include <QMap>

// The process-wide table of telephone-number territories, keyed by territory id.
// Filled once (normally at start-up, before sign-in) and only read afterwards; readers
// on any thread get a snapshot, so a load never changes a table someone is reading.
class PhoneNumberMetadata
{
public:
    using Table = QMap<QString, PhoneNumberTerritory>;

    // Fills the table from the source when it is empty. A load that finds nothing is
    // tried again by the next call.
    static void load();

    static Table territories();

    // The metadata shipped in the resources.
    static QString defaultSource();

    // Tests and development tools: read the table from another file from now on. What
    // was loaded is dropped; the next load reads the new source.
    static void useSource(const QString& fileName);
};
