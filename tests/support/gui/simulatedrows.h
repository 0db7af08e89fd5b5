#pragma once

// A signed-in account whose lists show the rows the simulated service produces: an
// unread chat, a private session of this device, a contact request, a birthday today.

#include "signedin.h"
#include "support/core/contactfixture.h"
#include "support/talk/enginedevice.h"

#include "birthdaycontroller.h"
#include "models/conversationmodel.h"
#include "settings/settings.h"
#include "statuscontroller.h"
#include "util/clock.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

namespace NuvvTest {

class SimulatedRows
{
public:
    static inline const QString me = QStringLiteral("me@talk.zubbapp.example");
    // Three unread messages from Anna.
    static inline const QString anna = QStringLiteral("anna@talk.zubbapp.example");
    // Asks to become a contact.
    static inline const QString ben = QStringLiteral("ben@talk.zubbapp.example");
    // A contact whose birthday is today.
    static inline const QString carl = QStringLiteral("carl@talk.zubbapp.example");
    // Opened a private session with this device.
    static inline const QString dora = QStringLiteral("dora@talk.zubbapp.example");

    // Loads the world, signs in and waits for the four rows; false when any is missing.
    bool start()
    {
        if (!m_folder.isValid() || !loadWorld())
            return false;
        m_factory = signedInFactory(me);
        if (!m_factory)
            return false;
        m_factory->settings()->setUserName(me);
        m_factory->settings()->setBirthdaysSeenInActivity(QJsonObject());
        m_conversations = std::make_unique<ConversationModel>(m_factory->talk(), m_factory->accountsController(),
                                                              m_factory->statusController(),
                                                              m_factory->birthdayController());
        // The first page, as a view at the end of its (empty) scroll range asks for it.
        m_conversations->requestMore(QModelIndex());
        // The world's own roster first: a later one would replace the request below.
        talk::Talk* talk = m_factory->talk();
        if (!QTest::qWaitFor([talk] { return talk->isInRoster(carl); }, 10000))
            return false;
        receiveRoster(newestEngineSession(), {{anna, 3}, {carl, 3}, {dora, 3}}, {{ben, "Hello, add me"}}, 1000);
        const QDate today = Clock::today();
        cacheBirthdays(m_factory->accountsController(), {{carl, {today.day(), today.month(), 1990}}}, 1000);
        if (!m_dora.signIn(dora, QStringLiteral("secret"))) {
            qWarning("Dora's device does not sign in");
            return false;
        }
        m_dora.sendPrivateSessionState(me, 1);
        const QList<QPair<QString, int>> expected{{anna, ConversationModel::ChatsSection},
                                                  {ben, ConversationModel::ContactRequestsSection},
                                                  {carl, ConversationModel::BirthdaysSection},
                                                  {dora, ConversationModel::PrivateSessionsSection}};
        const auto missing = [this, &expected] {
            QStringList absent;
            for (const auto& [jid, section] : expected) {
                if (!row(jid, section).isValid())
                    absent.append(jid);
            }
            return absent;
        };
        if (QTest::qWaitFor([&missing] { return missing().isEmpty(); }, 10000))
            return true;
        qWarning() << "No rows of" << missing();
        return false;
    }

    Factory* factory() const { return m_factory.get(); }
    ConversationModel* conversations() const { return m_conversations.get(); }
    QModelIndex row(const QString& jid, int section) const
    {
        const QStandardItem* item = m_conversations ? m_conversations->item(jid, section) : nullptr;
        return item ? item->index() : QModelIndex();
    }

private:
    bool loadWorld()
    {
        const QString path = m_folder.filePath(QStringLiteral("world.json"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        const QByteArray world = QStringLiteral(R"({"accounts": [
            {"jid": "%1", "password": "secret", "contacts": ["%2", "%4", "%5"], "chats": [
                {"with": "%2", "messages": [
                    {"from": "%2", "text": "Are you there?", "minutesAgo": 3, "unread": true},
                    {"from": "%2", "text": "Lunch?", "minutesAgo": 2, "unread": true},
                    {"from": "%2", "text": "See you tomorrow", "minutesAgo": 1, "unread": true}]}]},
            {"jid": "%2", "password": "secret"}, {"jid": "%3", "password": "secret"},
            {"jid": "%4", "password": "secret"}, {"jid": "%5", "password": "secret"}]})")
                                     .arg(me, anna, ben, carl, dora)
                                     .toUtf8();
        const bool written = file.write(world) == world.size();
        file.close();
        return written && nuvv::sim::loadWorld(path);
    }

    QTemporaryDir m_folder;
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<ConversationModel> m_conversations;
    EngineDevice m_dora;
};

} // namespace NuvvTest
