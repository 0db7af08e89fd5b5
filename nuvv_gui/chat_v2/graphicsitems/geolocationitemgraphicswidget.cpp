/*
 * Turns a shared location into one line of linked text. setModelIndex takes the label and the
 * coordinates from the event, mapLink builds the search address, and both are set as HTML in the
 * bubble's text. Records of another type only get the grouping step and leave the link as it was.
 */
#include "chat_v2/graphicsitems/geolocationitemgraphicswidget.h"

#include "chat_v2/graphicsitems/chatitemtypes.h"
#include "factory.h"
#include "graphics/graphicsbubble.h"
#include "graphics/graphicstext.h"
#include "settings/settings.h"
#include "storage/geolocationevent.h"
#include "talk/recordtype.h"

#include <QGraphicsLinearLayout>
#include <QUrl>

namespace {

// The public map service whose search takes the query below.
const char mapService[] = "https://www.openstreetmap.org";

} // namespace

GeoLocationItemGraphicsWidget::GeoLocationItemGraphicsWidget(QGraphicsItem* parent)
    : BaseChatItemGraphicsWidget(parent)
    , m_linkText(new TextGraphicsWidget(bubble()))
{
    auto* row = new QGraphicsLinearLayout(Qt::Horizontal);
    row->setContentsMargins(0, 0, 0, 0);
    row->addItem(m_linkText);
    bubbleLayout()->addItem(row);
    Factory* factory = Factory::instance();
    if (Settings* settings = factory ? factory->settings() : nullptr)
        m_linkText->setTextFont(settings->defaultChatFont());
}

int GeoLocationItemGraphicsWidget::type() const
{
    return ChatItemTypes::GeoLocation;
}

QString GeoLocationItemGraphicsWidget::mapLink(const QString& description, double latitude, double longitude)
{
    // The label is percent-encoded, so an ampersand or a quote in it cannot end the query or the
    // href attribute. The at sign goes in as an argument because %40 in the pattern would be read
    // as place marker 40. The label "A b" at 52.5 and 13.4 gives
    // /?q=description+(A%20b)+%4052.5,13.4.
    return QLatin1String(mapService)
           + QStringLiteral("/?q=description+(%1)+%2%3,%4")
                 .arg(QString::fromLatin1(QUrl::toPercentEncoding(description)), QStringLiteral("%40"),
                      QString::number(latitude, 'g'), QString::number(longitude, 'g'));
}

void GeoLocationItemGraphicsWidget::setModelIndex(const QModelIndex& index, const EventStorage::Event& event)
{
    updateGrouping(index, event);
    if (event.type() != talk::GeoLocationEventRecord)
        return;
    const EventStorage::GeoLocationEvent location(event);
    const QString description = event.displayText();
    const QString link = mapLink(description, location.latitude(), location.longitude());
    // The description carries the author's name: shown as text, never as markup.
    m_linkText->setHtml(QStringLiteral("<html><body><a href='%1'>%2</a></body></html>")
                            .arg(link, description.toHtmlEscaped()));
}
