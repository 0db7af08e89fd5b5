#pragma once

#include "models/abstractconversationmodel.h"

#include <QModelIndex>
#include <QString>

class AccountsController;
class QStandardItem;

namespace talk {
class CallInstance;
class Conversation;
class MediaEngine;
class Talk;
} // namespace talk

// The calls in progress and the group conversations with a group call going on, one
// row per call JID (the conversation's JID) in one section, in the order they came.
// Rows follow the media engine's call signals and each call's own signals; the
// contact or group data come from the base. Every login empties the model.
class CallsModel : public AbstractConversationModel
{
    Q_OBJECT

public:
    // Besides IdRole, DetailsRole (the state text), GroupRole and PrivateSessionRole.
    enum CallRole {
        StateRole = ModelRole0, // int: talk::CallInstance::State; OnHold also when held by the other side
        IncomingRole, // bool
        MutedRole, // bool: the microphone is muted
        VideoMutedRole, // bool: the own video is muted (always for a group call)
        MicrophoneAvailableRole, // bool
        CameraAvailableRole, // bool
        HeldByFocusRole, // bool: on hold because another call has the focus
        PaidCallRole, // bool: a call to a telephone number
        ActiveConversationRole, // bool: a group call going on that the user is not in
    };
    Q_ENUM(CallRole)

    CallsModel(talk::Talk* talk, AccountsController* accounts, QObject* parent = nullptr);
    ~CallsModel() override;

signals:
    // The header of the section, each time a row was created; views use it as their root.
    void rootIndexChanged(const QModelIndex& index);

public slots:
    void callInitiated(const QString& callJid);
    void callDestroyed(const QString& callJid);
    void conferenceJidUpdated(const QString& oldJid, const QString& newJid);
    // Camera and microphone availability of every row.
    void inputDevicesUpdated();

protected:
    QString sectionTitle(int section) const override;

private:
    talk::MediaEngine* media() const;
    // The JID's current call; null when none.
    talk::CallInstance* callOf(const QString& jid) const;
    bool isActiveGroupCall(const QString& jid) const;
    // The row of the JID, made when missing, filled from the base and from the call.
    void addCallItem(const QString& jid);
    void updateCallItem(QStandardItem* row, const QString& jid);
    void connectCall(const QString& jid);
    // The row of the call, while the call is its JID's current call; null otherwise.
    QStandardItem* rowOf(const talk::CallInstance* call) const;
    void syncActiveConversations();
    void handleParticipantsChanged(const talk::Conversation& conversation);

    static bool isHeld(const talk::CallInstance* call);
    static QString stateText(const talk::CallInstance* call, qint64 durationMs);
};
