#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

namespace Update {

// The numbers are what feeds and dialogs pass around.
enum InstallerType {
    BitRock = 0,
    Standard = 1,
};

// One entry of an update feed: a version offered on a channel and its installer package.
struct VersionInfo
{
    QString title;
    QString version;
    QString url;
    QString backupUrl;
    InstallerType installerType = BitRock;
    // Release notes in one language.
    QString notes;
    // Exact size of the installer; -1: not checked.
    qint64 length = 0;
    // Lower-case hexadecimal SHA-256 of the installer, as the feed wrote it.
    QByteArray sha256;
    QDateTime date;
    bool force = false;
};

} // namespace Update

Q_DECLARE_METATYPE(Update::VersionInfo)
Q_DECLARE_METATYPE(QList<Update::VersionInfo>)
