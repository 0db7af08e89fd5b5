/*
 * Draws a contact's avatar for QML from an image id written as a URL query. requestPixmap reads
 * size, contact and flags from the id, fills in presence, account, picture and name from the
 * application's controllers, and hands the options to makeAvatarPixmap. The size QML requests is
 * ignored, as the id carries its own.
 */
#include "avatarimageprovider.h"

#include "accountscontroller.h"
#include "factory.h"
#include "models/avatarpixmap.h"
#include "statuscontroller.h"
#include "util/logicalsize.h"

#include <QUrlQuery>

namespace {

// A flag is set only by the exact word; other values clear it, and a missing key leaves it.
void readFlag(const QUrlQuery& query, const QString& key, bool* flag)
{
    if (query.hasQueryItem(key))
        *flag = query.queryItemValue(key, QUrl::FullyDecoded) == QLatin1String("true");
}

} // namespace

AvatarImageProvider::AvatarImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Pixmap)
{
}

QPixmap AvatarImageProvider::requestPixmap(const QString& id, QSize* size, const QSize&)
{
    const QUrlQuery query(id);
    // A negative size is no size.
    AvatarPixmapOptions options(qMax(0, query.queryItemValue(QStringLiteral("size")).toInt()));
    // Full decoding turns escapes back into characters, such as %40 into @, before the lookups
    // below.
    const QString jid = query.queryItemValue(QStringLiteral("jid"), QUrl::FullyDecoded);
    readFlag(query, QStringLiteral("isPending"), &options.isPending);
    readFlag(query, QStringLiteral("isBlocked"), &options.isBlocked);
    readFlag(query, QStringLiteral("isPhoneNumber"), &options.isPhoneNumber);
    readFlag(query, QStringLiteral("isPreseceHidden"), &options.isPresenceHidden);

    // Without a factory or a controller, the options it would fill keep their defaults and a
    // picture is still made.
    if (Factory* factory = Factory::instance()) {
        // A hidden presence is not even looked up.
        if (StatusController* statuses = factory->statusController(); statuses && !options.isPresenceHidden)
            options.presence = statuses->status(jid);
        if (AccountsController* accounts = factory->accountsController()) {
            options.account = accounts->account(jid);
            options.avatar = accounts->avatar(jid);
        }
        options.displayName = factory->conversationDisplayName(jid);
    }

    const QPixmap pixmap = makeAvatarPixmap(options);
    if (size)
        *size = Util::logicalSize(pixmap);
    return pixmap;
}
