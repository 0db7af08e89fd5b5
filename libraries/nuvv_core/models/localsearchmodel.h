#pragma once

#include "models/abstractsearchmodel.h"

// The search field of the contact list, answered from what the client already knows:
// contacts and group conversations whose names, participants or telephone numbers
// contain the text, ignoring case and accents. Contacts come first, those whose name
// starts with the text before the others, then groups; a footer row ends the list,
// under which the view offers the search on the service.
class LocalSearchModel : public AbstractSearchModel
{
    Q_OBJECT

public:
    enum Section {
        ResultsSection = 0,
        FooterSection = 1,
    };
    enum Role {
        FooterRole = ModelRole0, // bool, on the footer's header
    };

    LocalSearchModel(talk::Talk* talk, AccountsController* accounts, talk::PresenceStore* statuses,
                     QObject* parent = nullptr);
    ~LocalSearchModel() override;

    // Forty more result rows; the footer comes with the first of a non-empty text.
    void fetchMore(const QModelIndex& parent) override;
    QString sectionTitle(int section) const override;
    QModelIndex footerIndex() const override;

protected:
    SearchResult runSearch(const QString& predecate) const override;
};
