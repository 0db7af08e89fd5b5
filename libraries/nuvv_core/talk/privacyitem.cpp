/*
 * Implements a copy-on-write record that pairs a JID with an action number. Both constructors
 * allocate the private part that the handle then shares with its copies. The getters read it in
 * place, while setAction() goes through setField(), which detaches from other copies only when the
 * number really changes.
 */
#include "talk/privacyitem.h"

#include "talk/enginevalue.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"

#include "nuvv/iprivacylistitem.h"

namespace talk {

namespace {

using talk::json::jidKey;
const QLatin1String actionKey("action");

class PrivacyItemPrivate : public SharedDataPrivate
{
public:
    PrivacyItemPrivate(const QString& jid, int action)
        : SharedDataPrivate(PrivacyItemRecord)
        , jid(jid)
        , action(action)
    {
    }

    void fromJson(const QJsonObject& json) override
    {
        // The base body is not called and toJson() leaves "type" out, so the record keeps the
        // PrivacyItemRecord number set by its constructor, whatever the JSON holds.
        jid = json::toString(json.value(jidKey));
        action = json::toInt(json.value(actionKey));
    }

    QJsonObject toJson() const override
    {
        QJsonObject json;
        json.insert(jidKey, jid);
        json.insert(actionKey, action);
        return json;
    }

    SharedDataPrivate* clone() const override { return new PrivacyItemPrivate(*this); }

    QString jid;
    int action;
};

} // namespace

PrivacyItem::PrivacyItem(const QString& jid)
    : SharedData(new PrivacyItemPrivate(jid, NoAction))
{
}

PrivacyItem::PrivacyItem(const nuvv::IPrivacyListItem* item)
    : SharedData(new PrivacyItemPrivate(item ? fromEngineText(item->jid()) : QString(), item ? item->action() : NoAction))
{
}

QString PrivacyItem::jid() const { return d_func<PrivacyItemPrivate>()->jid; }
int PrivacyItem::action() const { return d_func<PrivacyItemPrivate>()->action; }
void PrivacyItem::setAction(int action) { setField(&PrivacyItemPrivate::action, action); }

} // namespace talk
