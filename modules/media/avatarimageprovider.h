#pragma once

#include <QQuickImageProvider>

// The QML image provider "avatar": "image://avatar/size=32&jid=<jid>" gives the contact's
// picture with presence. Keys of the id: size, jid and the flags isPending, isBlocked,
// isPhoneNumber and isPreseceHidden (true only for exactly "true"); others are ignored.
class AvatarImageProvider : public QQuickImageProvider
{
public:
    AvatarImageProvider();

    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;
};
