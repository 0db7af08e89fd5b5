#pragma once

#include "models/abstractconversationmodel.h"

#include "nuvv/types.h"

#include <QModelIndex>
#include <QPointer>
#include <QString>

class AccountsController;
class QStandardItem;

namespace talk {
class CallInstance;
class Conversation;
class PresenceStore;
class Talk;
} // namespace talk

// The people in the call area of one conversation: the other party of a one-to-one
// call, or every participant of a group call but the user, sorted by name, with the
// state of each one's call session and the active speaker. Follows the conversation's
// call instance and the engine's participant changes of that conversation.
class CallAreaModel : public AbstractConversationModel
{
    Q_OBJECT

public:
    // Besides IdRole, AvatarRole (a 64-pixel picture), BadgeIconRole (the new badge),
    // SortKeyRole (the display name) and GroupRole (false on a one-to-one row).
    enum CallAreaRole {
        SessionStateRole = ModelRole0, // int: nuvv::CALL_SESSION_STATE of the person's session
        ActiveSpeakerRole, // bool
        PictureSizeRole, // int
        CallJidRole, // QString: the conversation JID of the call
    };
    Q_ENUM(CallAreaRole)

    static constexpr int pictureSize = 64;

    CallAreaModel(talk::Talk* talk, AccountsController* accounts, talk::PresenceStore* statuses,
                  QObject* parent = nullptr);
    ~CallAreaModel() override;

    QString conversationJid() const { return m_conversationJid; }

signals:
    // The header of the section, after rows were added or removed.
    void setRootIndex(const QModelIndex& index);

public slots:
    // Shows another conversation's call; the same JID again does nothing.
    void setCall(const QString& conversationJid);
    void sessionStateChanged(const QString& sessionJid, nuvv::CALL_SESSION_STATE state);
    void activeSpeakerSessionChanged(const QString& activeSpeakerSessionJid,
                                     const QString& oldActiveSpeakerSessionJid);

protected:
    QString sectionTitle(int section) const override;
    void updateItem(QStandardItem* item, const QString& jid) override;
    using AbstractConversationModel::updateItem;

private:
    talk::CallInstance* currentCall() const;
    void syncParticipants(const talk::Conversation& conversation);
    void syncGroupParticipants(const talk::Conversation& conversation);
    void syncOtherParty();
    void emitRootIndex();

    QString m_conversationJid;
    // The call whose signals reach the model.
    QPointer<talk::CallInstance> m_call;
};
