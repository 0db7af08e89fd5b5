/*
 * Numbers the kinds of value record, so that the shared base can store one plain int and write it
 * into JSON. As the numbers leave the process in that JSON, changing one would make text written
 * earlier read as another kind.
 */
#pragma once

namespace talk {

// One number space for every value record; the JSON form of events and engine
// records carries it under "type".
enum RecordType {
    // SharedData::isValid() tests for a type other than 0, so a record with this number reads as
    // invalid, like a handle without a private part.
    EventRecord = 0,
    MessageEventRecord = 1,
    ChatStateEventRecord = 2,
    ConversationChangeEventRecord = 3,
    SharedContactEventRecord = 4,
    FriendRequestEventRecord = 5,
    FileTransferEventRecord = 6,
    CallEventRecord = 7,
    ConversationRenameEventRecord = 8,
    GeoLocationEventRecord = 9,
    HideMessageEventRecord = 10,
    SeenEventRecord = 11,
    CloudFileEventRecord = 12,
    UnknownEventRecord = 13,
    StickerEventRecord = 14,
    PrivateScreenshotEventRecord = 15,
    ConversationIconChangeEventRecord = 16,
    SystemMessageEventRecord = 33,
    PrivateSessionEventRecord = 34,
    ConversationRecord = 35,
    RoomRecord = 36,
    ParticipantRecord = 37,
    RosterItemRecord = 38,
    SubscriptionRecord = 39,
    StatusRecord = 40,
    AccountRecord = 41,
    OwnAccountRecord = 42,
    AvatarRecord = 43,
    FieldRecord = 44,
    ContactInfoRecord = 45,
    PrivacyItemRecord = 46,
    CountryInfoRecord = 47,
    CallRateInfoRecord = 48,
    LanguageInfoRecord = 49,
    CombinedEarningsRecord = 50,
    PhoneInfoRecord = 51,
    DoGoodRecord = 52,
    EarningsHistoryRecord = 53,
    MyZubbNotificationRecord = 54,
};

} // namespace talk
