#pragma once

#include "versioninfo.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The update channels and their feeds: eight numbered channels, each with a display name
// and one JSON feed on the release host that lists the versions it offers.
namespace UpdateFeed {

// The build's own channel; every failure returns the updater to it.
constexpr int defaultChannel = 7;

// The display names in channel order, shown as they stand.
QStringList channelNames();

// The feed file of a channel; a number outside 0 to 7 names the default channel's.
QString feedFile(int channel);

// The feed address of a channel on the release host (or on the development service).
QString feedUrl(int channel);

struct Reading
{
    enum Outcome {
        // The body was empty.
        Missing,
        // The body is neither a JSON array nor an object.
        Malformed,
        // Entries read, possibly none.
        Read,
    };
    Outcome outcome = Missing;
    QList<Update::VersionInfo> entries;
};

// Reads a feed body. Notes are taken in `language`, else in English; every occurrence of
// `previousDomain` in package addresses becomes `domain`, whatever its case.
Reading read(const QByteArray& body, const QString& language, const QString& previousDomain,
             const QString& domain);

// The installer's file name in the update folder: the last segment of the decoded path of
// `url`. Empty when it could leave that folder or cannot name a file: no name, a separator
// (also an encoded one), "..", a control character, or an address with a query or fragment.
QString packageFileName(const QUrl& url);

// Whether `entry` names another version than the running program's.
bool isNewer(const Update::VersionInfo& entry);

} // namespace UpdateFeed
