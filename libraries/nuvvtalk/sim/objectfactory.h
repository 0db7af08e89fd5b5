/*
 * Declares a factory that hands out simulation objects through their interfaces only. Including it
 * brings in the interface header but none of the concrete classes, which the source file alone
 * names. It holds no data, so one instance gives the same results as another and no call depends
 * on an earlier one.
 */
#pragma once

#include "nuvv/iobjectfactory.h"

namespace nuvv::sim {

// Makes the simulation's objects for the client.
class ObjectFactory : public IObjectFactory
{
public:
    ObjectFactory() = default;
    ~ObjectFactory() override = default;

    IMessage* createMessage() override;
    IPrivacyListItem* createPrivacyListItem() override;
    ISubscription* createSubscription() override;
    IStatus* createStatus() override;
    IRosterItem* createRosterItem() override;
    // The implementation ignores this argument, as it does in the other two list calls that have
    // it.
    IList* createRosterItemList(int reserved) override;
    IJid* createJid(const char* jid) override;
    IProxy* createProxy() override;
    IDevice* createDevice(const char* id, const char* name) override;
    IContactInfo* createContactInfo() override;
    IDateTime* createDateTime(int64_t seconds, int milliseconds) override;
    IGeoLocation* createGeoLocation() override;
    IField* createField() override;
    IAddressBookItem* createAddressBookItem() override;
    IChatState* createChatState() override;
    IList* createJidList(int reserved) override;
    IList* createEventReferenceList() override;
    ISharedContact* createSharedContact() override;
    IEventReference* createEventReference(const char* id, const IDateTime* time) override;
    ICloudFile* createCloudFile() override;
    IConversationChange* createConversationChange(const IJid* conversation, const IList* participants) override;
    IConversationRename* createConversationRename(const IJid* conversation, const char* name) override;
    ISticker* createSticker() override;
    IPrivateSession* createPrivateSession(int state, int reason, int mode) override;
    IHistoryRequest* createHistoryRequest(const IJid* conversation, const IDateTime* from, const IDateTime* to,
                                          int limit, int flags, const char* id) override;
    // Takes a pointer that is not const, so the participant's constructor is free to change or
    // keep the JID; check there before reusing it.
    IParticipant* createParticipant(IJid* jid) override;
    IList* createParticipantList() override;
    IStreamEncryption* createStreamEncryption() override;
    IList* createPrivacyList(int reserved) override;
    IFollowup* createFollowup() override;
};

} // namespace nuvv::sim
