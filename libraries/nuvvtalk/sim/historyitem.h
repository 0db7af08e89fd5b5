/*
 * Gathers what a history entry can carry into one object: a type number, an owned slot for each
 * kind of payload, and a custom text. Setters fill it, and the getters lend out plain pointers
 * that stay owned by the item. Nothing ties the type to the slots, so whoever sets a payload has
 * to set the type as well. describe() starts from Item's common fields and adds the payloads that
 * are present. The template parameter lets another interface with the same getters share the code;
 * HistoryItem is the version for IHistoryItem.
 */
#pragma once

#include "nuvv/ionlineitem.h"
#include "sim/chatstate.h"
#include "sim/cloudfile.h"
#include "sim/conversationchange.h"
#include "sim/conversationrename.h"
#include "sim/fileshareinfo.h"
#include "sim/friendrequest.h"
#include "sim/geolocation.h"
#include "sim/item.h"
#include "sim/message.h"
#include "sim/seen.h"
#include "sim/sharedcontact.h"
#include "sim/sticker.h"

#include <memory>

namespace nuvv::sim {

// A chat item of the history; the payload setters take over the payload.
template<class Interface>
class HistoryItemOf : public Item<Interface>
{
public:
    int type() const override { return m_type; }
    // Null while no payload of this kind is set. Otherwise the pointer holds until the matching
    // setter is called again or the item is destroyed; the same goes for the other payload
    // getters.
    const IMessage* message() const override { return m_message.get(); }
    const IConversationChange* conversationChange() const override { return m_conversationChange.get(); }
    const ISharedContact* sharedContact() const override { return m_sharedContact.get(); }
    const IFriendRequest* friendRequest() const override { return m_friendRequest.get(); }
    const IFileShareInfo* fileShareInfo() const override { return m_fileShareInfo.get(); }
    const IConversationRename* conversationRename() const override { return m_conversationRename.get(); }
    const IGeoLocation* geoLocation() const override { return m_geoLocation.get(); }
    const ICloudFile* cloudFile() const override { return m_cloudFile.get(); }
    const ISticker* sticker() const override { return m_sticker.get(); }
    const char* customData() const override { return m_customData.get(); }

    void setType(int type) { m_type = type; }
    // The payload must come from new and belong to no one else, since two owners would both delete
    // it. The one held before is deleted, and null empties the slot; passing the pointer already
    // held would leave it dangling.
    void setMessage(Message* payload) { m_message.reset(payload); }
    void setConversationChange(ConversationChange* payload) { m_conversationChange.reset(payload); }
    void setSharedContact(SharedContact* payload) { m_sharedContact.reset(payload); }
    void setFriendRequest(FriendRequest* payload) { m_friendRequest.reset(payload); }
    void setFileShareInfo(FileShareInfo* payload) { m_fileShareInfo.reset(payload); }
    void setConversationRename(ConversationRename* payload) { m_conversationRename.reset(payload); }
    void setGeoLocation(GeoLocation* payload) { m_geoLocation.reset(payload); }
    void setCloudFile(CloudFile* payload) { m_cloudFile.reset(payload); }
    void setSticker(Sticker* payload) { m_sticker.reset(payload); }
    void setCustomData(const char* data) { m_customData.set(data); }

    QVariantMap describe() const override
    {
        // The base class depends on the template parameter, so without this-> the compiler would
        // not look for describeItem() there.
        QVariantMap fields = this->describeItem();
        fields.insert(QStringLiteral("type"), m_type);
        insert(fields, "message", m_message.get());
        insert(fields, "conversationChange", m_conversationChange.get());
        insert(fields, "sharedContact", m_sharedContact.get());
        insert(fields, "friendRequest", m_friendRequest.get());
        insert(fields, "fileShareInfo", m_fileShareInfo.get());
        insert(fields, "conversationRename", m_conversationRename.get());
        insert(fields, "geoLocation", m_geoLocation.get());
        insert(fields, "cloudFile", m_cloudFile.get());
        insert(fields, "sticker", m_sticker.get());
        if (!m_customData.isNull())
            fields.insert(QStringLiteral("customData"), m_customData.toVariant());
        return fields;
    }

protected:
    // Nests the payload's own map under the key and adds no key for an absent payload. An item
    // holding just a GeoLocation at 52.5, 13.4 gets one nested map, geoLocation, with latitude
    // 52.5 and longitude 13.4.
    static void insert(QVariantMap& fields, const char* key, const Object* payload)
    {
        if (payload)
            fields.insert(QLatin1String(key), payload->describe());
    }

private:
    int m_type = 0;
    // The setters do not clear one another's slots, so several payloads can be held at once.
    std::unique_ptr<Message> m_message;
    std::unique_ptr<ConversationChange> m_conversationChange;
    std::unique_ptr<SharedContact> m_sharedContact;
    std::unique_ptr<FriendRequest> m_friendRequest;
    std::unique_ptr<FileShareInfo> m_fileShareInfo;
    std::unique_ptr<ConversationRename> m_conversationRename;
    std::unique_ptr<GeoLocation> m_geoLocation;
    std::unique_ptr<CloudFile> m_cloudFile;
    std::unique_ptr<Sticker> m_sticker;
    TextField m_customData;
};

using HistoryItem = HistoryItemOf<IHistoryItem>;

} // namespace nuvv::sim
