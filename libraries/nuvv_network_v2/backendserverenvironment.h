#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>

// Every address of the service side, derived from one service domain and the backend
// (live or pre-live): the web site, the chat host of the engine, the shop, games and
// support sites, and one base URL per REST service.
class BackendServerEnvironment
{
    Q_GADGET

public:
    enum BackendType {
        LiveBackend = 0,
        PreLiveBackend = 1,
    };
    Q_ENUM(BackendType)

    enum Services {
        None = 0,
        Analytics = 1,
        Talk = 2,
        OldTalk = 3,
        Registration = 4,
        Wallet = 5,
        ProjectTrackerIntegration = 6,
        JabberIntegration = 7,
        AccountNotifications = 8,
        MediaShare = 9,
        KycProfile = 10,
        AntiSpam = 11,
        Account = 12,
        Authentication = 13,
        Avatar = 14,
        UserLog = 15,
        WebPing = 16,
        Giphy = 17,
        FiveTabs = 18,
        DoGood = 19,
        Feedback = 20,
        Advertising = 21,
        Consent = 22,
        Network = 23,
        RemoteSearch = 24,
    };
    Q_ENUM(Services)

    explicit BackendServerEnvironment(BackendType type);

    // Rebuilds every address from `domain`; nothing happens when it is the current one.
    void setDomain(const QString& domain);

    QString domain() const;
    QString site() const;
    QString chat() const;
    QString shop() const;
    QString games() const;
    QString support() const;
    BackendType backendType() const;
    // The base URL of a REST service; empty for a number the table does not hold.
    QString serviceUrl(int service) const;

private:
    QString m_domain;
    QString m_site;
    QString m_chat;
    QString m_shop;
    QString m_games;
    QString m_support;
    QHash<int, QString> m_services;
    BackendType m_backendType;
};
