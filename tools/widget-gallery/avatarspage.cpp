/*
 * Builds a gallery page from three blocks stacked in one vertical layout: a row of pictures with
 * presence, a larger picture that reacts to hover and click, and a tab widget with counters. All
 * pictures of people come from one helper that fills the avatar options, so the same name can be
 * drawn at several sizes. Everything is set up in the constructor; afterwards only a click on the
 * own picture runs code here, opening a pop-up centred over it.
 */
#include "avatarspage.h"

#include "gallerypages.h"

#include "profile/avatarpopup.h"
#include "profile/avatarwidget.h"
#include "shell/tabbar.h"
#include "shell/tabwidget.h"

#include "models/avatarpixmap.h"
#include "talk/status.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Draws a picture from a name alone, with a made-up status to carry the presence. The address in
// the status is derived from the name by lowering the case and dropping spaces, so "Anna Berg"
// gets the local part "annaberg". Margins are set to zero, so none are asked for around the
// picture.
QPixmap personPixmap(const QString& name, int presence, int size)
{
    AvatarPixmapOptions options(size);
    options.displayName = name;
    options.margins = QMarginsF();
    talk::Status status(presence, QString());
    status.setJid(name.toLower().remove(QLatin1Char(' ')) + QStringLiteral("@talk.zubbapp.example/desk"));
    options.presence = talk::StatusSet(status);
    return makeAvatarPixmap(options);
}

// A small camera drawn on a transparent square, the overlay of the own picture.
QPixmap cameraOverlay(qreal ratio)
{
    // The bitmap is sized in device pixels, 40 by 40 at a ratio of 2. Setting the ratio before the
    // painter starts lets the drawing below keep to coordinates from 0 to 20 on every screen.
    QPixmap pixmap(QSize(20, 20) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(2, 6, 16, 11), 2, 2);
    painter.drawEllipse(QPointF(10, 11.5), 3, 3);
    painter.drawLine(QPointF(7, 6), QPointF(8.5, 3.5));
    painter.drawLine(QPointF(8.5, 3.5), QPointF(11.5, 3.5));
    painter.drawLine(QPointF(11.5, 3.5), QPointF(13, 6));
    return pixmap;
}

} // namespace

AvatarsPage::AvatarsPage(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 24, 40, 24);
    layout->setSpacing(12);

    layout->addWidget(galleryCaption(tr("Pictures with presence"), this));
    auto* people = new QHBoxLayout;
    people->setSpacing(16);
    const struct
    {
        const char* name;
        int presence;
    } persons[] = {{"Anna Berg", 5}, {"Jonas Weber", 3}, {"Mia Lund", 4}, {"Tom Ek", 0}};
    for (const auto& person : persons) {
        auto* avatar = new AvatarWidget(this);
        avatar->setAvatar(personPixmap(QString::fromLatin1(person.name), person.presence, 48));
        avatar->setToolTip(talk::Status::presenceName(person.presence));
        people->addWidget(avatar);
    }
    // Takes up the spare width, which keeps the pictures together at the left.
    people->addStretch(1);
    layout->addLayout(people);

    layout->addWidget(galleryCaption(tr("Own picture: ring, camera on hover, large on click"), this));
    auto* own = new AvatarWidget(this);
    own->setAvatar(personPixmap(tr("Sara Holm"), 5, 64));
    own->setCircleVisible(true);
    own->setOverlayPixmap(cameraOverlay(devicePixelRatioF()));
    // Each click makes a new pop-up with a freshly drawn 200-pixel picture instead of enlarging
    // the 64-pixel one.
    connect(own, &AvatarWidget::clicked, this, [this, own] {
        auto* popup = new AvatarPopup(this);
        popup->setPixmap(personPixmap(tr("Sara Holm"), 5, 200));
        popup->setFixedSize(200, 200);
        // The size has to be fixed before this line, as the rectangle is taken from it. With the
        // picture's centre at (500, 300) on the screen, the 200 by 200 rectangle gets its top left
        // corner at (401, 201).
        QRect place(QPoint(), popup->size());
        place.moveCenter(own->mapToGlobal(own->rect().center()));
        popup->move(place.topLeft());
        popup->show();
        popup->setFocus();
    });
    layout->addWidget(own);

    layout->addWidget(galleryCaption(tr("Tabs with unread counters"), this));
    auto* tabs = new TabWidget(this);
    tabs->setFixedWidth(234);
    tabs->unreadTabBar()->setMinimumWidth(234);
    // Two tabs, as the conversations page has them.
    const QStringList icons{QStringLiteral("chat"), QStringLiteral("followup")};
    // One word serves as the label of the tab's content and as part of the icon's file name:
    // "chat" leads to chat_16x16.svg. The tab text stays empty, so the tab shows its icon only.
    for (const QString& icon : icons) {
        auto* content = new QLabel(icon, tabs);
        content->setAlignment(Qt::AlignCenter);
        tabs->addTab(content, QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/%1_16x16.svg").arg(icon)),
                     QString());
    }
    // The indexes follow the order of the icon list: 0 is "chat" and 1 is "followup". One count
    // has a single digit and the other four, to show the counter at both widths.
    tabs->setUnreadCount(0, 3);
    tabs->setUnreadCount(1, 1205);
    tabs->setFixedHeight(120);
    layout->addWidget(tabs);
    layout->addStretch(1);
}
