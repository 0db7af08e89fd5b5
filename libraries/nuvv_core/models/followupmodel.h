#pragma once

#include "models/abstractconversationmodel.h"
#include "talk/contactinfo.h"

#include <QList>

// The contacts and group conversations marked for follow-up, in one section: contacts
// before groups, each by name. The engine's whole list is kept as pending entries that
// become rows a page at a time as the view asks for more; single changes show at once.
class FollowupModel : public AbstractConversationModel
{
    Q_OBJECT

public:
    FollowupModel(talk::Talk* talk, AccountsController* accounts, talk::PresenceStore* statuses,
                  QObject* parent = nullptr);
    ~FollowupModel() override;

    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // The id's row in the section.
    QModelIndex indexOf(const QString& id) const override;

protected:
    QString sectionTitle(int section) const override;
    void clear() override;
    void accountsChanged(const QStringList& ids) override;
    void contactInfosChanged(const QStringList& ids) override;
    void refreshId(const QString& id) override;
    // The base's fills, then the sort key of the new name.
    void updateItem(QStandardItem* item, const QString& jid) override;
    void updateItem(QStandardItem* item, const talk::Conversation& conversation) override;

private:
    void onFollowupReceived(const QList<talk::ContactInfo>& followup);
    void onFollowupItemAdded(const talk::ContactInfo& entry);
    void onFollowupItemUpdated(const talk::ContactInfo& entry);
    void loadPage();
    void updateFollowupRow(QStandardItem* row, const talk::ContactInfo& entry);
    static void updateSortKey(QStandardItem* row);
    // A refresh may rename rows: the section is sorted again when it shows one of the ids.
    void sortIfShown(const QStringList& ids);

    QList<talk::ContactInfo> m_pending;
};
