// The service locator's reactions to the signed-in session, and the clean-up before
// the process goes down.
#include "factory.h"

#include "accountscontroller.h"
#include "audio/audioplayer.h"
#include "backend/myzubbnotificationitem.h"
#include "backend/ownaccount.h"
#include "birthdaycontroller.h"
#include "dogoodcontroller.h"
#include "emoticoncontroller.h"
#include "giphystickersmanager.h"
#include "logrotator.h"
#include "models/combinedearningsmodel.h"
#include "models/myzubbmodel.h"
#include "myzubbcontroller.h"
#include "settings/settings.h"
#include "stickerscontroller.h"
#include "storage/abstractstoragequeuedthread.h"
#include "talk/mediaengine.h"
#include "talk/presencestore.h"
#include "util/apppath.h"
#include "util/logging.h"
#include "walletcontroller.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMutexLocker>
#include <QUuid>
#include <QtConcurrent>

namespace {

// The first page of the notification feed, of every group and of the feed's types.
constexpr qint64 firstFeedPageSize = 20;

// A store busy with an operation gets this long to finish it before its connection
// is left open.
constexpr int storeCloseWaitMs = 1000;
// How long the crash path waits for a thread that is writing a log record.
constexpr int logsLockWaitMs = 1000;

// Only a folder that really lies inside the Temp folder goes: an id that names none
// there, or a folder that is a link leading out of it, leaves everything as it is.
void removePrivateSessionFolder(const QString& conversationId)
{
    const QString path = Util::temporaryPath(conversationId, Util::Temp);
    if (path.isEmpty())
        return;
    const QString temp = QFileInfo(Util::appPath(Util::Temp)).canonicalFilePath();
    const QString folder = QFileInfo(path).canonicalFilePath();
    if (temp.isEmpty() || !folder.startsWith(temp + QLatin1Char('/')))
        return;
    QDir(folder).removeRecursively();
}

} // namespace

void Factory::onSessionStateChanged(SessionManager::SessionState state)
{
    // The session manager exists before the objects its states are handed to.
    if (!m_birthdayController)
        return;
    switch (state) {
    case SessionManager::LoggedIn:
        signedIn();
        break;
    case SessionManager::Connected:
        requestSessionUpdates();
        break;
    case SessionManager::WrappingUp:
        wrapUpSession();
        break;
    default:
        break;
    }
}

void Factory::signedIn()
{
    m_analyticsSessionId = QUuid::createUuid().toString();
    const QString user = m_sessionManager->username();
    m_settings->setUserName(user);
    m_settings->setProxy(m_sessionManager->proxy());
    if (m_settings->autoLogin()) {
        m_settings->setLoginUser(user);
        m_settings->setLoginPass(m_sessionManager->password());
    }
    if (talk::MediaEngine* engine = mediaEngine())
        engine->loadSettings();
    m_giphyStickersManager->setRecentStickers(m_settings->giphiesRecents());
    m_stickersController->setRecentStickerIds(m_settings->stickersRecents());
    m_emoticonController->replaceCategoryEmoticons(EmoticonV2::Category::Recent, m_settings->emoticonsRecents());
    m_audioPlayer->setAlerts(m_settings->alerts());
    m_walletController->setUpdateInterval(m_settings->earningsNotificationInterval());
    m_birthdayController->restartPollTimer();
    m_audioPlayer->playAlert(AlertSound::Login);
}

void Factory::requestSessionUpdates()
{
    m_accountsController->requestUserLog();
    m_combinedEarningsModel->requestCombinedEarnings();
    m_doGoodController->requestDoGood();
    m_walletController->requestUpdates();
    m_myZubbController->requestUnreadCountMyZubb();
    requestFirstFeedPage();
}

void Factory::requestFirstFeedPage()
{
    using Item = Backend::MyZubbNotificationItem;
    m_myZubbController->requestRecentNotificationMyZubb(firstFeedPageSize, 0, int(Item::Group::AllGroups),
                                                        int(Item::Type::MyZubbTypes));
}

void Factory::wrapUpSession()
{
    m_analyticsSessionId.clear();
    presenceStore()->clear();
    m_accountsController->clearCache();
    m_walletController->clear();
    m_doGoodController->reset();
    m_combinedEarningsModel->clear();
    m_birthdayController->clear();
    m_myZubbModel->reset();
    m_myZubbController->clear();
    QMutexLocker locker(&m_phoneBookMutex);
    m_phoneBook.clear();
    m_phoneNumberIndex.clear();
    // A build still running holds the signed-out user's numbers: it must not bring them back.
    m_shownPhoneBookBuild = ++m_phoneBookBuilds;
}

void Factory::onOwnAccountReceived(const Backend::OwnAccount& ownAccount)
{
    if (!m_birthdayController)
        return;
    m_accountsController->requestAll(ownAccount);
    const QString accountId = ownAccount.account().id();
    m_walletController->setAccountId(accountId);
    m_walletController->requestUpdates();
    m_combinedEarningsModel->requestCombinedEarnings();
    m_doGoodController->requestDoGood();
    m_myZubbController->setAccountId(accountId);
    m_myZubbController->requestUnreadCountMyZubb();
    requestFirstFeedPage();
    sendAnalyticsPPE(ownAccount);
    sendAnalycticsCE(ownAccount, QStringLiteral("A_SignIn"));
}

void Factory::onPrivateSessionRemoved(const QString& conversationId)
{
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, watcher, &QObject::deleteLater);
    watcher->setFuture(QtConcurrent::run(removePrivateSessionFolder, conversationId));
}

void Factory::releaseResourcesBeforeCrash()
{
    // The client's logs close first, then the rotator's before-close hook closes the
    // engine's API logs. The crashed thread may hold the logs' lock: then they stay as
    // they are rather than hang here, and no later line waits for that lock.
    if (LogRotator* rotator = LogRotator::instance())
        rotator->uninstallBeforeCrash(logsLockWaitMs);
    qCDebug(lcCore) << "";
    // A connection belongs to its store's worker thread, where Qt alone would close it.
    AbstractStorageQueuedThread::closeIdleConnections(storeCloseWaitMs);
}
