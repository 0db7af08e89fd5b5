#include "talk/talk.h"

#include "factory.h"
#include "talk/enginevalue.h"
#include "talk/jid.h"
#include "util/logging.h"
#include "util/textsanitizing.h"

#include "nuvv/exports.h"
#include "nuvv/ijid.h"
#include "nuvv/iobjectfactory.h"
#include "nuvv/istreamencryption.h"
#include "nuvv/italk.h"

#include <QThread>

namespace talk {

namespace {

const Talk* locatorTalk()
{
    const Factory* factory = Factory::instance();
    return factory ? factory->talk() : nullptr;
}

} // namespace

Talk::Talk(QObject* parent)
    : QObject(parent)
{
}

Talk::~Talk()
{
    if (m_engine)
        m_engine->release();
}

void Talk::initialize(const QString& apiLogFolder)
{
    if (m_engine)
        return;
    nuvv::ITalk* engine = nullptr;
    if (!CreateNuvvTalk(&engine) || !engine)
        return;
    m_engine = engine;
    m_engine->setLogDirectory(apiLogFolder.toUtf8().constData());
    m_engine->loginCompleted.connect(this, &Talk::onLoginCompleted);
    m_engine->privateSessionNotification.connect(this, &Talk::onPrivateSessionNotification);
}

void Talk::login(const QString& userName, const QString& password)
{
    if (!m_engine || m_engine->isLoggedIn())
        return;
    const QString jid = userJid(userName);
    qCDebug(lcCore).nospace().noquote() << "userName=" << jid << " password=********";
    m_engine->login(Util::removeInvalidXmlCharacters(jid).toUtf8().constData(),
                    Util::removeInvalidXmlCharacters(password).toUtf8().constData());
}

bool Talk::isLoggedIn() const
{
    return m_engine && m_engine->isLoggedIn();
}

QString Talk::ownJid() const
{
    return currentOwnJid().bare;
}

QString Talk::ownFullJid() const
{
    return currentOwnJid().full;
}

int Talk::featureVersion(int feature) const
{
    return m_engine ? m_engine->featureVersion(feature) : 0;
}

nuvv::IStreamEncryption* Talk::createPrivateSessionStreamEncryption(const QString& conversationJid, bool encrypt) const
{
    if (!m_engine)
        return nullptr;
    nuvv::IObjectFactory* factory = m_engine->factory();
    nuvv::IStreamEncryption* encryption = factory->createStreamEncryption();
    if (!encryption)
        return nullptr;
    nuvv::IJid* conversation = factory->createJid(conversationJid.toUtf8().constData());
    if (!m_engine->initStreamEncryption(encryption, conversation, encrypt))
        qCDebug(lcCore) << "Unable to initialize stream encryption";
    if (conversation)
        conversation->release();
    return encryption;
}

EventStorage::PrivateSessionEvent Talk::privateSession(const QString& conversationJid) const
{
    return m_privateSessions.value(conversationJid);
}

QString Talk::signedInJid()
{
    const Talk* talk = locatorTalk();
    return talk ? talk->ownJid() : QString();
}

QString Talk::signedInFullJid()
{
    const Talk* talk = locatorTalk();
    return talk ? talk->ownFullJid() : QString();
}

void Talk::onLoginCompleted(const nuvv::IJid* jid)
{
    storeOwnJid(jid);
}

void Talk::onPrivateSessionNotification(const nuvv::IPrivateSessionNotification* notification)
{
    const EventStorage::PrivateSessionEvent session(notification);
    if (session.conversationId().isEmpty())
        return;
    if (session.state() == EventStorage::PrivateSessionEvent::Ended)
        m_privateSessions.remove(session.conversationId());
    else
        m_privateSessions.insert(session.conversationId(), session);
}

Talk::OwnJid Talk::currentOwnJid() const
{
    if (m_engine && QThread::currentThread() == thread())
        storeOwnJid(m_engine->ownJid());
    QMutexLocker lock(&m_ownJidMutex);
    return m_ownJid;
}

void Talk::storeOwnJid(const nuvv::IJid* jid) const
{
    OwnJid own{bareJid(jid), fullJid(jid)};
    QMutexLocker lock(&m_ownJidMutex);
    m_ownJid = std::move(own);
}

} // namespace talk
