/*
 * Shows a web page as a clickable banner and hands its clicks to the owner. The page reports the
 * link under the pointer, which is kept until the next report; event() puts a filter on child
 * widgets as they are added, and the filter turns a left release there into linkClicked. The
 * filter sees mouse events before the child does, so it can keep a click on a link from reaching
 * the page.
 */
#include "mainwindow/zubbcast/clickwebview.h"

#include "util/apppath.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

ClickWebView::ClickWebView(QWidget* parent)
    : QWebEngineView(parent)
{
    QWebEngineSettings* web = settings();
    web->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    web->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    web->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    web->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    web->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    web->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    page()->profile()->setCachePath(Util::appPath(Util::WebEngine));
    // The engine reports an empty link when the pointer leaves one, so eventFilter can take an
    // empty string as "not over a link".
    connect(page(), &QWebEnginePage::linkHovered, this, [this](const QString& link) { m_hoveredLink = link; });
    connect(page(), &QWebEnginePage::loadFinished, this, &ClickWebView::loadFinished);
}

void ClickWebView::setPageHtml(const QString& html)
{
    QUrl base;
    base.setScheme(QStringLiteral("http"));
    base.setHost(QCoreApplication::organizationDomain());
    setHtml(html, base);
}

bool ClickWebView::event(QEvent* event)
{
    if (event->type() == QEvent::ChildAdded) {
        // The page paints into a child widget: its mouse events come through here.
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
            child->installEventFilter(this);
    } else if (event->type() == QEvent::ContextMenu) {
        // Returning here keeps the view's own menu from opening; the ignored event can still go to
        // the parent widget.
        event->ignore();
        return true;
    }
    return QWebEngineView::event(event);
}

bool ClickWebView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QWebEngineView::eventFilter(watched, event);
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return false;
    // Swallowing the release leaves the page with half a click, so it does not follow the link
    // itself.
    if (!m_hoveredLink.isEmpty()) {
        emit linkClicked(m_hoveredLink);
        return true;
    }
    // A page made from HTML text (a placeholder) is clickable as a whole.
    if (page()->requestedUrl().scheme() == QLatin1String("data"))
        emit linkClicked(QString());
    return false;
}
