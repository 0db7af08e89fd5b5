#pragma once

#include "abstractprofilemodel.h"

#include "models/avatarpixmap.h"

#include <QSet>

// The identity block of a profile beside its avatar: user name, first and last name,
// award level and network size, and the description the large avatar is drawn from.
class ProfileHeaderModel : public AbstractProfileModel
{
    Q_OBJECT
public:
    ProfileHeaderModel(talk::Talk* talk, AccountsController* accounts, QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    AvatarPixmapOptions avatarOptions() const { return m_avatarOptions; }

signals:
    void avatarChanged();

protected:
    void populate(const Backend::Account& account, const talk::ContactInfo& contactInfo) override;

private:
    AvatarPixmapOptions m_avatarOptions{186};
    // Users whose unknown network size was asked for already: one request each.
    QSet<QString> m_networkSizeAsked;
};
