#pragma once

#include <QObject>
#include <QTemporaryDir>

class CallsModel;
class ConversationModel;
class Factory;
class RosterItemModel;
namespace talk {
class Talk;
} // namespace talk

// The gallery's own account on the simulated engine: a few contacts and chats, an
// incoming call. Made once per Factory (its child) with an engine wrapper of its own,
// signed in as it is made, so that list models made with it take in the lists of the
// login; the Factory's services stay signed out and ask the network for nothing.
class SimulatedAccount : public QObject
{
    Q_OBJECT

public:
    // The Factory's account, made and signed in on the first call.
    static SimulatedAccount* of(Factory* factory);

    talk::Talk* talk() const { return m_talk; }
    ConversationModel* conversations() const { return m_conversations; }
    RosterItemModel* contacts() const { return m_contacts; }
    CallsModel* calls() const { return m_calls; }

private:
    explicit SimulatedAccount(Factory* factory);
    bool writeWorld(const QString& path) const;
    void onLoggedIn();

    QTemporaryDir m_folder;
    talk::Talk* m_talk = nullptr;
    ConversationModel* m_conversations = nullptr;
    RosterItemModel* m_contacts = nullptr;
    CallsModel* m_calls = nullptr;
};
