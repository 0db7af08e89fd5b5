#pragma once

#include "models/abstractsearchmodel.h"

#include <QPointer>

class UnifiedAccountsSearchRequest;

namespace Backend {
class Account;
} // namespace Backend

// The service's users who match a typed text: one account search at a time, the first
// page of its answer in the order received, and the profiles and pictures of the users
// found fetched so that the rows follow them.
class RemoteSearchModel : public AbstractSearchModel
{
    Q_OBJECT

public:
    // `sessionManager` is the SessionManager the searches are sent through.
    RemoteSearchModel(talk::Talk* talk, AccountsController* accounts, QObject* sessionManager,
                      QObject* parent = nullptr);
    ~RemoteSearchModel() override;

    QString sectionTitle(int section) const override;

public slots:
    // Aborts the running search and sends one for the text; an empty text empties the
    // model and sends nothing.
    void setSearchPredecate(const QString& predecate) override;

protected:
    // Name, place and picture from the cached account.
    void updateItem(QStandardItem* item, const QString& jid) override;
    using AbstractSearchModel::updateItem;

private:
    void onSearchReplyReady(UnifiedAccountsSearchRequest* request);
    void onSearchReplyFailed(UnifiedAccountsSearchRequest* request);
    // Takes the running request off the model, aborted.
    void dropCurrentRequest();
    void fillResultItem(QStandardItem* item, const Backend::Account& account);

    QPointer<QObject> m_sessionManager;
    QPointer<UnifiedAccountsSearchRequest> m_currentRequest;
};
