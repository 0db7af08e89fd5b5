#pragma once

// Numbers the engine reports and takes.

#include <cstdint>

namespace nuvv {

// Why a login failed (ITalk::loginFailed).
enum NUVV_TALK_ERROR_CODE {
    NUVV_TALK_ERROR_NONE = 0,
    NUVV_TALK_ERROR_ALREADY_CONNECTING = 1,
    NUVV_TALK_ERROR_AUTHENTICATION_FAILED = 2,
    NUVV_TALK_ERROR_NOT_AUTHORIZED = 3,
    NUVV_TALK_ERROR_CONNECTION_FAILED = 4,
    NUVV_TALK_ERROR_TIMEOUT = 5,
    NUVV_TALK_ERROR_ACCOUNT_DISABLED = 6,
    NUVV_TALK_ERROR_TLS_FAILED = 7,
    NUVV_TALK_ERROR_PROTOCOL = 8,
    NUVV_TALK_ERROR_MAX_SESSIONS = 9,
    NUVV_TALK_ERROR_INTERNAL = 10,
};

// Which kind of contact-list change the service did not take (ITalk::listChangeRefused).
enum NUVV_LIST_CHANGE {
    NUVV_LIST_CHANGE_ROSTER = 0,
    NUVV_LIST_CHANGE_SUBSCRIPTION = 1,
    NUVV_LIST_CHANGE_PRIVACY = 2,
    NUVV_LIST_CHANGE_ADDRESS_BOOK = 3,
    NUVV_LIST_CHANGE_CONTACT_INFO = 4,
    NUVV_LIST_CHANGE_FOLLOWUP = 5,
};

// Why an established connection went away (ITalk::connectionLost).
enum NUVV_DISCONNECT_REASON {
    NUVV_DISCONNECT_UNKNOWN = 0,
    NUVV_DISCONNECT_NETWORK_ERROR = 1,
    NUVV_DISCONNECT_SERVER_CLOSED = 2,
    NUVV_DISCONNECT_PING_TIMEOUT = 3,
    NUVV_DISCONNECT_CONFLICT = 4,
    NUVV_DISCONNECT_STREAM_ERROR = 5,
};

// Presence of one resource.
enum STATUS_SHOW_TYPE {
    STATUS_OFFLINE = 0,
    STATUS_UNAVAILABLE = 1,
    STATUS_AWAY = 2,
    STATUS_EXTENDED_AWAY = 3,
    STATUS_BUSY = 4,
    STATUS_AVAILABLE = 5,
    STATUS_CHAT = 6,
    STATUS_INVISIBLE = 7,
    STATUS_AVAILABLE_MOBILE = 8,
};

// Why a call or one of its sessions ended.
enum HANGUP_REASON {
    HANGUP_NORMAL = 0,
    HANGUP_REJECTED = 1,
    HANGUP_BUSY = 2,
    HANGUP_FAILED = 3,
    HANGUP_NOT_REACHABLE = 4,
    HANGUP_NO_ANSWER = 5,
    HANGUP_CANCELED = 6,
    HANGUP_CONNECTION_LOST = 7,
    HANGUP_MEDIA_FAILED = 8,
    HANGUP_UNKNOWN = 9,
    HANGUP_ANSWERED_ELSEWHERE = 10,
    HANGUP_FORWARDED = 11,
    HANGUP_INSUFFICIENT_FUNDS = 12,
    HANGUP_INCOMPATIBLE_VERSION = 13,
};

// State of one call session; -1 and values above 8 mean no session.
enum CALL_SESSION_STATE {
    CALL_SESSION_NONE = -1,
    CALL_SESSION_CREATED = 0,
    CALL_SESSION_RINGING = 1,
    CALL_SESSION_RINGING_REMOTE = 2,
    CALL_SESSION_ACCEPTED = 3,
    CALL_SESSION_CONNECTING = 4,
    CALL_SESSION_ACTIVE = 5,
    CALL_SESSION_REMOTE_HOLD = 6,
    CALL_SESSION_ENDING = 7,
    CALL_SESSION_ENDED = 8,
};

enum MEDIA_DEVICE_TYPE {
    MEDIA_DEVICE_MICROPHONE = 0,
    MEDIA_DEVICE_SPEAKER = 1,
    MEDIA_DEVICE_CAMERA = 2,
};

// How a peer-to-peer file share ended.
enum FILE_SHARING_HANGUP_REASON {
    FILE_SHARING_DECLINED = 0,
    FILE_SHARING_CANCELED = 1,
    FILE_SHARING_COMPLETED = 2,
    FILE_SHARING_ERROR = 3,
    FILE_SHARING_ACCEPTED_ELSEWHERE = 4,
};

// Result of IMediaEngine::sendFile.
enum FILE_SHARING_P2P_ERROR_CODES {
    FILE_SHARING_P2P_OK = 0,
    FILE_SHARING_P2P_INTERNAL_ERROR = 1,
    FILE_SHARING_P2P_EMPTY_FILE = 2,
    FILE_SHARING_P2P_CANNOT_OPEN_FILE = 3,
};

// How a history request ended.
enum NUVV_HISTORY_END {
    // Answered; the conversation may hold items older than the answer brought.
    NUVV_HISTORY_MORE = 0,
    // Answered; the conversation holds nothing older in the range asked for.
    NUVV_HISTORY_START = 1,
    // Not answered: the session was offline, or its connection went before the answer.
    NUVV_HISTORY_UNANSWERED = 2,
};

// Item type numbers of history and live items.
enum ITEM_TYPE {
    ITEM_UNKNOWN_NONE = 0,
    ITEM_MESSAGE = 1,
    ITEM_CHAT_STATE = 2,
    ITEM_CONVERSATION_CHANGE = 3,
    ITEM_SHARED_CONTACT = 4,
    ITEM_FRIEND_REQUEST = 5,
    ITEM_FILE_TRANSFER = 6,
    ITEM_CALL = 7,
    ITEM_CONVERSATION_RENAME = 8,
    ITEM_GEO_LOCATION = 9,
    ITEM_HIDE_MESSAGE = 10,
    ITEM_SEEN = 11,
    ITEM_CLOUD_FILE = 12,
    ITEM_UNKNOWN = 13,
    ITEM_STICKER = 14,
    ITEM_PRIVATE_SCREENSHOT = 15,
    ITEM_CONVERSATION_ICON_CHANGE = 16,
};

} // namespace nuvv
