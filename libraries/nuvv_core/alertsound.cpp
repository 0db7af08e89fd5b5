/*
 * Describes the standard alerts from a fixed table whose index is the numeric value of the type.
 * The constructor copies one row into an object, defaultAlerts() does so for each type in turn,
 * and translatedName() goes back to the table. The enum, TypeCount and the table must therefore
 * change together.
 */
#include "alertsound.h"

#include <QCoreApplication>

namespace {

// The name is the source text, only marked for translation here, because no translator need be
// installed when the table is initialised. A missing row would leave null pointers at the end of
// the table.
struct StandardAlert
{
    const char* name;
    const char* fileName;
};

// In type order.
const StandardAlert kStandardAlerts[AlertSound::TypeCount] = {
    {QT_TRANSLATE_NOOP("AlertSound", "Login"), "login_1.pcm"},
    {QT_TRANSLATE_NOOP("AlertSound", "Friend Online"), "friend_online.pcm"},
    {QT_TRANSLATE_NOOP("AlertSound", "Message Received"), "message_received_1.pcm"},
    {QT_TRANSLATE_NOOP("AlertSound", "Call Connecting"), "call_connecting.pcm"},
    {QT_TRANSLATE_NOOP("AlertSound", "Call Failed"), "call_failed.pcm"},
    {QT_TRANSLATE_NOOP("AlertSound", "Call Rejected"), "call_rejected.pcm"},
    {QT_TRANSLATE_NOOP("AlertSound", "Call Ended"), "call_ended.pcm"},
    {QT_TRANSLATE_NOOP("AlertSound", "Call on Hold"), "call_on_hold.pcm"},
    {QT_TRANSLATE_NOOP("AlertSound", "Calling"), "calling.pcm"},
    {QT_TRANSLATE_NOOP("AlertSound", "Incoming Call"), "incoming_call.pcm"},
    {QT_TRANSLATE_NOOP("AlertSound", "Incoming Secondary Call"), "secondary_call.pcm"},
    {QT_TRANSLATE_NOOP("AlertSound", "Credit Added"), "credit_added.pcm"},
    {QT_TRANSLATE_NOOP("AlertSound", "Earnings Received"), "earnings_received.pcm"},
    {QT_TRANSLATE_NOOP("AlertSound", "File Received"), "file_received.pcm"},
    {QT_TRANSLATE_NOOP("AlertSound", "File Transfer Failed"), "file_transfer_failed.pcm"},
    {QT_TRANSLATE_NOOP("AlertSound", "Friend Request Received"), "friend_request_received.pcm"},
    {QT_TRANSLATE_NOOP("AlertSound", "Network Increased"), "network_increased.pcm"},
    {QT_TRANSLATE_NOOP("AlertSound", "Update Available"), "update_available.pcm"},
    {QT_TRANSLATE_NOOP("AlertSound", "Picture Taken"), "picture_taken.pcm"},
};

} // namespace

AlertSound::AlertSound(Type type)
    : m_type(type)
    , m_enabled(type != FriendOnline)
{
    // A value outside the table keeps its type but gets an empty name and file name.
    if (type >= 0 && type < TypeCount) {
        m_name = QCoreApplication::translate("AlertSound", kStandardAlerts[type].name);
        m_fileName = QString::fromLatin1(kStandardAlerts[type].fileName);
    }
}

QList<AlertSound> AlertSound::defaultAlerts()
{
    // The names stay in the language installed at the first call. Callers get a copy, so changing
    // its enabled flags leaves this list alone.
    static const QList<AlertSound> alerts = [] {
        QList<AlertSound> list;
        for (int type = 0; type < TypeCount; ++type)
            list.append(AlertSound(static_cast<Type>(type)));
        return list;
    }();
    return alerts;
}

QString AlertSound::translatedName() const
{
    // From the source text: the name kept may have been translated into another language.
    if (m_type < 0 || m_type >= TypeCount)
        return QString();
    return QCoreApplication::translate("AlertSound", kStandardAlerts[m_type].name);
}
