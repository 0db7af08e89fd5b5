#include "backend/myzubbnotification.h"

#include "backend/notificationnames.h"
#include "talk/jid.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"
#include "talk/talk.h"

#include <QJsonArray>
#include <QXmlStreamReader>

#include <limits>

namespace Backend {

namespace {

const QLatin1String notificationsKey("notifications");
const QLatin1String userNameKey("userName");
const QLatin1String levelKey("level");
const QLatin1String contentKey("content");

// An empty name is no person; it must not become a JID of the bare service domain.
QString jidOf(const QString& name)
{
    return name.isEmpty() ? QString() : talk::userJid(name);
}

// Sets `*number` only when the JSON value is a text holding a decimal integer that fits.
template <class T>
void readNumberText(const QJsonValue& value, T* number)
{
    bool ok = false;
    const qlonglong result = talk::json::toString(value).toLongLong(&ok, 10);
    if (ok && result >= std::numeric_limits<T>::min() && result <= std::numeric_limits<T>::max())
        *number = T(result);
}

} // namespace

class MyZubbNotificationPrivate : public talk::SharedDataPrivate
{
public:
    MyZubbNotificationPrivate()
        : talk::SharedDataPrivate(talk::MyZubbNotificationRecord)
    {
    }

    void fromJson(const QJsonObject& json) override;
    QJsonObject toJson() const override { return source; }
    talk::SharedDataPrivate* clone() const override { return new MyZubbNotificationPrivate(*this); }

    static MyZubbNotificationItem readNotification(QJsonObject& element);
    static void extractFromXml(const QString& content, MyZubbNotificationItem& item, QJsonObject& element);

    QJsonObject source;
    QList<MyZubbNotificationItem> notifications;
    int pageNumber = -1;
    int pageSize = -1;
    int globalCount = -1;
    int numberOfPages = -1;
};

void MyZubbNotificationPrivate::fromJson(const QJsonObject& json)
{
    source = json;
    readNumberText(json.value(QLatin1String("globalCount")), &globalCount);
    readNumberText(json.value(QLatin1String("numberOfPages")), &numberOfPages);
    readNumberText(json.value(QLatin1String("pageNumber")), &pageNumber);
    readNumberText(json.value(QLatin1String("pageSize")), &pageSize);

    const QJsonArray received = talk::json::toArray(source.take(notificationsKey));
    QJsonArray rewritten;
    for (const QJsonValue& value : received) {
        QJsonObject element = talk::json::toObject(value);
        notifications.append(readNotification(element));
        rewritten.append(element);
    }
    if (!rewritten.isEmpty())
        source.insert(notificationsKey, rewritten);
}

// Reads one notification and replaces its "content" in `element` by the values taken
// out of it.
MyZubbNotificationItem MyZubbNotificationPrivate::readNotification(QJsonObject& element)
{
    using Type = MyZubbNotificationItem::Type;

    MyZubbNotificationItem item;
    readNumberText(element.value(QLatin1String("created")), &item.m_created);
    item.m_type = Type(NotificationNames::numberOf(
        NotificationNames::types(), talk::json::toString(element.value(QLatin1String("typeName")))));
    item.m_group = MyZubbNotificationItem::Group(NotificationNames::numberOf(
        NotificationNames::groups(), talk::json::toString(element.value(QLatin1String("groupName")))));
    item.m_status = talk::json::toEnum(element.value(QLatin1String("status")), MyZubbNotificationItem::UNKNOWN);

    // A page read back from its own JSON form has no content left; the names written
    // into it then stay as they are.
    const bool hasContent = element.contains(contentKey);
    const QString content = talk::json::toString(element.take(contentKey));
    const auto writeUserName = [&](const QString& name) {
        if (hasContent || !element.contains(userNameKey))
            element.insert(userNameKey, name);
    };
    if (item.m_type == Type::RegistrationOwnFeather) {
        item.m_userName = talk::Talk::signedInJid();
        writeUserName(item.m_userName);
    }
    if (item.m_type == Type::RegistrationInvitationAccepted) {
        // The content is the plain user name.
        item.m_userName = jidOf(content);
        writeUserName(content);
    } else {
        extractFromXml(content, item, element);
    }
    return item;
}

// Takes the user name and the level key out of the content, up to its end or its first
// XML error; what came before an error is kept.
void MyZubbNotificationPrivate::extractFromXml(
    const QString& content, MyZubbNotificationItem& item, QJsonObject& element)
{
    QXmlStreamReader reader(content);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const bool isUserName = reader.name() == userNameKey;
        if (!isUserName && reader.name() != levelKey)
            continue;
        const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        if (reader.hasError())
            break;
        if (isUserName) {
            item.m_userName = jidOf(text);
            element.insert(userNameKey, text);
        } else {
            item.m_level = text;
            element.insert(levelKey, text);
        }
    }
}

MyZubbNotification::MyZubbNotification()
    : talk::SharedData(new MyZubbNotificationPrivate)
{
}

int MyZubbNotification::pageNumber() const
{
    return d_func<MyZubbNotificationPrivate>()->pageNumber;
}

int MyZubbNotification::pageSize() const
{
    return d_func<MyZubbNotificationPrivate>()->pageSize;
}

int MyZubbNotification::globalCount() const
{
    return d_func<MyZubbNotificationPrivate>()->globalCount;
}

int MyZubbNotification::numberOfPages() const
{
    return d_func<MyZubbNotificationPrivate>()->numberOfPages;
}

QList<MyZubbNotificationItem> MyZubbNotification::notifications() const
{
    return d_func<MyZubbNotificationPrivate>()->notifications;
}

} // namespace Backend
