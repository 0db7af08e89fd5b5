#pragma once

#include "abstractprofilemodel.h"

// The contact data of a profile, followed by the viewer's own address-book entries for
// that contact and the links that add such entries.
class ProfileDetailsModel : public AbstractProfileModel
{
    Q_OBJECT
public:
    ProfileDetailsModel(talk::Talk* talk, AccountsController* accounts, QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;

protected:
    void populate(const Backend::Account& account, const talk::ContactInfo& contactInfo) override;
};
