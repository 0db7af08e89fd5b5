#pragma once

#include "talk/shareddata.h"

#include <QMetaType>
#include <QString>

namespace nuvv {
class IPrivacyListItem;
} // namespace nuvv

namespace talk {

// One entry of the privacy list: a JID and whether it is allowed or blocked.
class PrivacyItem : public SharedData
{
public:
    enum Action {
        NoAction = 0,
        Allowed = 1,
        Blocked = 2,
    };

    explicit PrivacyItem(const QString& jid = QString());
    // The engine's entry; a null pointer gives an empty JID and no action.
    explicit PrivacyItem(const nuvv::IPrivacyListItem* item);

    QString jid() const;
    int action() const;
    void setAction(int action);
};

} // namespace talk

Q_DECLARE_METATYPE(talk::PrivacyItem)
