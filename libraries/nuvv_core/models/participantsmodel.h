#pragma once

#include "models/abstractconversationmodel.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

// The participants of one group conversation, in one section: the owner first, then
// everybody by display name (case-sensitive). The list is built on the global thread
// pool and turns into rows forty at a time as the view asks for more.
class ParticipantsModel : public AbstractConversationModel
{
    Q_OBJECT

public:
    enum Role {
        OwnerRole = ModelRole0, // bool
        AvatarWidthRole = ModelRole1, // double: the picture's width in logical pixels
    };

    // (JID, display name)
    using Entry = QPair<QString, QString>;

    // The result of one build.
    struct Data
    {
        QList<Entry> entries;
        // Participants outside the signed-in user's roster, in participant order.
        QStringList nonRosterJids;
    };

    ParticipantsModel(talk::Talk* talk, AccountsController* accounts, talk::PresenceStore* statuses,
                      QObject* parent = nullptr);
    ~ParticipantsModel() override;

    // Binds the model to a group conversation and builds its list; any other JID is
    // ignored and the model stays as it is.
    void setConversationJid(const QString& jid);
    QString conversationJid() const;
    // Starts a new build for the bound conversation; the rows go at once.
    void rebuild();

    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    QString sectionTitle(int section) const override;

    // Pool thread: every participant named and in display order. `rosterJids` is the
    // roster as the GUI thread saw it when the build started.
    static Data buildData(const talk::Conversation& conversation, const QSet<QString>& rosterJids);

protected:
    void updateItem(QStandardItem* item, const QString& jid) override;

private:
    void onDataReady(const Data& data);
    void loadBatch();

    QString m_conversationJid;
    QString m_ownerJid;
    QList<Entry> m_pending;
    quint64 m_builds = 0;
};
