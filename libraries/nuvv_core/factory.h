#pragma once

#include "backendserverenvironment.h"
#include "phonebook.h"
#include "phonebooklookup.h"
#include "sessionmanager.h"

#include <QHash>
#include <QLocale>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

class AccountsController;
class AudioPlayer;
class BirthdayController;
class CallsModel;
class CombinedEarningsModel;
class CountryInfoListModel;
class DoGoodController;
class EmoticonController;
class GiphyStickersManager;
class MyZubbController;
class MyZubbModel;
class Settings;
class StatusController;
class StickersController;
class WalletController;
class QJsonObject;

namespace Backend {
class Account;
class OwnAccount;
} // namespace Backend

namespace talk {
class ContactInfo;
class Conversation;
class MediaEngine;
class PresenceStore;
class Talk;
} // namespace talk

// The client's service locator: one instance, reached through instance(). It creates
// the settings when the application starts and, once they have loaded, every
// non-visual object of the client, which it owns and others fetch from it. It also
// keeps the phone book.
class Factory : public PhoneBookLookup
{
    Q_OBJECT

public:
    explicit Factory(BackendServerEnvironment::BackendType backendType = BackendServerEnvironment::LiveBackend,
                     QObject* parent = nullptr);
    ~Factory() override;

    // The one instance; null before construction and after destruction.
    static Factory* instance();

    // Creates the settings, once, and opens their store; settingsLoaded follows.
    void initSettings(bool cleanSettings);

    // Each null until created: the settings by initSettings, the rest by settingsLoaded.
    Settings* settings() const { return m_settings; }
    talk::Talk* talk() const { return m_talk; }
    SessionManager* sessionManager() const { return m_sessionManager; }
    GiphyStickersManager* giphyStickersManager() const { return m_giphyStickersManager; }
    StickersController* stickersController() const { return m_stickersController; }
    EmoticonController* emoticonController() const { return m_emoticonController; }
    StatusController* statusController() const { return m_statusController; }
    AccountsController* accountsController() const { return m_accountsController; }
    WalletController* walletController() const { return m_walletController; }
    DoGoodController* doGoodController() const { return m_doGoodController; }
    CombinedEarningsModel* combinedEarningsModel() const { return m_combinedEarningsModel; }
    MyZubbModel* myZubbModel() const { return m_myZubbModel; }
    CountryInfoListModel* countryInfoListModel() const { return m_countryInfoListModel; }
    CallsModel* callsModel() const { return m_callsModel; }
    AudioPlayer* audioPlayer() const { return m_audioPlayer; }
    BirthdayController* birthdayController() const { return m_birthdayController; }
    MyZubbController* myZubbController() const { return m_myZubbController; }
    // Null without an engine wrapper, or when the engine could not be started.
    talk::MediaEngine* mediaEngine() const;
    // Null without a session manager.
    BackendServerEnvironment* backendServerEnvironment() const;

    // The locale of the user-interface language, also the application's default; dates
    // and names of months and days are written in it.
    QLocale locale() const;
    void setLocale(const QLocale& locale);

    // Takes over `player` in place of the current one (tests record the sounds).
    void setAudioPlayer(AudioPlayer* player);

    // The name the user interface shows for a contact or group JID: a contact's name
    // from its contact info, address book or account, else the user part of its JID; a
    // group's name, else up to three of its members' names, else "Empty chat". Any thread.
    QString conversationDisplayName(const QString& jid);
    QString conversationDisplayName(const talk::Conversation& conversation);
    // The line shown under a contact: its presence or the reason none is shown; empty
    // until the objects exist. Options as talk::Status::presenceText.
    QString contactStatusText(const QString& jid, int options = 1);
    // The checks before sharing a contact or sending files to `jid`: a failure writes
    // its message, when there is one, into `errorText`.
    bool canShareContact(const QString& jid, QString* errorText = nullptr);
    bool canSendFiles(const QString& filePath, const QString& jid, QString* errorText = nullptr);

    talk::PhoneInfo phoneInfo(const QString& jid) const override;
    talk::PhoneInfo phoneInfoForNumber(const QString& number) const override;
    // Every number once.
    QStringList phoneBookNumbers() const;
    // The service's accounts first (the own one before the others), then the engine's
    // contact infos, then its address book: a number held twice belongs to the contact
    // written last.
    static PhoneBook buildPhoneBook(const Backend::Account& own, const QHash<QString, Backend::Account>& accounts,
                                    const QHash<QString, talk::ContactInfo>& contactInfos,
                                    const QHash<QString, talk::ContactInfo>& addressBook);

    // The "Get Help" page in the browser; nothing before the session manager exists.
    static void openSupportPage();

    // The signed-in session: LoggedIn hands the user's settings to their owners,
    // Connected asks the service for the user's figures again and WrappingUp empties
    // every controller, model and the phone book. Other states change nothing.
    void onSessionStateChanged(SessionManager::SessionState state);
    // The service's own account of the user signing in: every refresh starts, then the
    // sign-in analytics go.
    void onOwnAccountReceived(const Backend::OwnAccount& ownAccount);
    // Removes the conversation's temporary folder on the thread pool; only a folder
    // inside the Temp folder is ever removed.
    void onPrivateSessionRemoved(const QString& conversationId);
    // Closes the engine's API logs, the client's logs and the database connections of
    // idle stores, for a process about to go down. Any thread; waits at most a moment
    // for a store that is busy.
    static void releaseResourcesBeforeCrash();

    // A new id at each LoggedIn; empty before the first and after WrappingUp.
    QString analyticsSessionId() const { return m_analyticsSessionId; }
    // The client event `eventType` with the global attributes of the analytics session.
    // Test users send nothing.
    void sendAnalycticsCE(const Backend::OwnAccount& ownAccount, const QString& eventType);
    // The profile and locale facts of the user, without a session. Test users send nothing.
    void sendAnalyticsPPE(const Backend::OwnAccount& ownAccount);
    // Platform, build, device and user; with a session id also the session, the time
    // and the device again.
    QJsonObject analyticsGlobalAttributes(const QString& sessionId) const;

signals:
    // Once, when every object has been created after the settings loaded.
    void initialized();

public slots:
    void settingsLoaded();
    // Builds the phone book anew on the global thread pool; each build is applied when
    // it finishes.
    void rebuildPhoneBook();

private:
    void installLogHooks();
    // The status controller, as the presence store the locator's own units read.
    talk::PresenceStore* presenceStore() const;
    QString contactDisplayName(const QString& jid);
    QString groupDisplayName(const talk::Conversation& conversation);
    void applyPhoneBook(const PhoneBook& build);
    void signedIn();
    void requestSessionUpdates();
    void requestFirstFeedPage();
    void wrapUpSession();

    Settings* m_settings = nullptr;
    talk::Talk* m_talk = nullptr;
    SessionManager* m_sessionManager = nullptr;
    GiphyStickersManager* m_giphyStickersManager = nullptr;
    StickersController* m_stickersController = nullptr;
    EmoticonController* m_emoticonController = nullptr;
    StatusController* m_statusController = nullptr;
    AccountsController* m_accountsController = nullptr;
    WalletController* m_walletController = nullptr;
    DoGoodController* m_doGoodController = nullptr;
    CombinedEarningsModel* m_combinedEarningsModel = nullptr;
    MyZubbModel* m_myZubbModel = nullptr;
    CountryInfoListModel* m_countryInfoListModel = nullptr;
    CallsModel* m_callsModel = nullptr;
    AudioPlayer* m_audioPlayer = nullptr;
    BirthdayController* m_birthdayController = nullptr;
    MyZubbController* m_myZubbController = nullptr;
    QHash<QString, talk::PhoneInfo> m_phoneBook;
    QHash<QString, QString> m_phoneNumberIndex;
    // Builds run side by side on the pool; only a build newer than the one shown is applied.
    quint64 m_phoneBookBuilds = 0;
    quint64 m_shownPhoneBookBuild = 0;
    QString m_analyticsSessionId;
    QLocale m_locale;
    mutable QRecursiveMutex m_phoneBookMutex;
    BackendServerEnvironment::BackendType m_backendType;
};
