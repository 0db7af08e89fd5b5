#pragma once

#include "versioninfo.h"

#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The client's update engine: reads the feed of the current update channel every hour and
// on request, announces new versions, downloads the chosen installer into the update
// folder, checks its size and SHA-256 digest and starts it. While quiet, the status
// signals checkStarted, updateError and upToDate stay silent.
class Updater : public QObject
{
    Q_OBJECT

public:
    explicit Updater(QObject* parent = nullptr);
    ~Updater() override;

    static QStringList channelNames();
    static int defaultFeedIndex();

    // Reads `url`, or the current channel's feed when it is empty.
    void check(const QString& url = QString());
    // Switches to channel `index` and reads its feed, not quietly.
    void checkFeed(int index);
    // Reads the beta (6) or the official (0) channel, unless a request runs.
    void setBetaFeed(bool beta);
    // Package addresses of later feeds move from the domain set before to this one.
    void setDomain(const QString& domain);
    void parseCheckReply(const QByteArray& data);

    void setAutoUpdate(bool autoUpdate);
    // The language of release notes and of the installer.
    void setLanguage(const QString& language);
    // Tells whether the program starts at sign-in; the installer passes that on.
    void setAutostartReader(std::function<bool()> reader);

    int feedIndex() const;
    Update::VersionInfo current() const;

signals:
    void availableVersions(const QList<Update::VersionInfo>& versions);
    void updateAvailable(const QString& version, const QString& bundlePath);
    void downloadStarted();
    void updateStarted();
    // Never emitted here; kept for the shell, which treats it like downloadStarted.
    void macUpdateStarted();
    void updateError();
    void upToDate();
    void downloadProgress(int current, int max);
    void checkStarted();

public slots:
    void stop();
    void start(bool withCheck = true);
    void onIdleChanged(bool idle);
    void clear();
    void startDownload(const Update::VersionInfo& versionInfo);

private slots:
    void checkReplyFinished();
    void downloadReplyFinished();
    void sslErrors(const QList<QSslError>& errors);
    void noUpdateFound();
    void errorOnUpdate();
    void onUpdateRestartDetected();
    void checkUpdateTimeout();
    void download(const QString& path);
    void install();
    void idleTimeout();

private:
    // Downloads `current`'s installer, to be verified and started.
    void downloadCurrent();

    class Private;
    std::unique_ptr<Private> d;
};
