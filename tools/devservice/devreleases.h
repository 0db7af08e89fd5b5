#pragma once

#include "testservice.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <mutex>

// The release host of the development service: the update feeds of the eight channels,
// kept as files in <data>/releases, and the installer packages in <data>/releases/packages,
// served without a token. A published package is a small shell script that appends its
// arguments, one line per run, to <data>/installs.log.
class DevReleases
{
public:
    using AnswerObserver = std::function<void(const NuvvTest::LoggedRequest&, const NuvvTest::TestAnswer&)>;

    // Creates the missing feeds: the default channel offers `runningVersion`, the others nothing.
    bool open(const QString& dataFolder, const QString& runningVersion, QString* error);
    // Answers "/nuvv/releases/..." of `service` from here.
    void install(NuvvTest::TestService& service, AnswerObserver observer);
    NuvvTest::TestAnswer answer(const NuvvTest::LoggedRequest& request) const;
    // Package addresses in the served feeds are on this origin.
    void setOrigin(const QUrl& origin);

    // "<channel> <version> [force]": a new first entry of the channel with its own package.
    // Answers {"done": "publish", "entry"} or {"error"}.
    QJsonObject publish(const QByteArray& arguments);
    // Every entry of every feed, each with its "channel".
    QJsonArray entries() const;

private:
    QJsonObject addEntry(int channel, const QString& version, bool force, QString* error);
    QString feedPath(int channel) const;
    QJsonArray readFeed(int channel) const;

    QString m_folder;
    QString m_installsLog;
    mutable std::mutex m_mutex;
    QUrl m_origin;
};
