#include "clickwebview.h"

#include "util/apppath.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

ClickWebView::ClickWebView(QWidget* parent)
    : AdSurface(parent)
    , m_view(new QWebEngineView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);
    // The page paints into a child widget of the view, made later: its mouse events come
    // through the filter installed when it is added.
    m_view->installEventFilter(this);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);

    QWebEngineSettings* web = m_view->settings();
    web->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    web->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    web->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    web->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    web->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    web->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    QWebEnginePage* page = m_view->page();
    page->profile()->setCachePath(Util::appPath(Util::WebEngine));
    connect(page, &QWebEnginePage::linkHovered, this, [this](const QString& link) { m_hoveredLink = link; });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        fitPage();
        // A load wakes a frozen page: one nobody sees sleeps again once it has loaded.
        followVisibility();
        emit loadFinished(ok);
    });
}

void ClickWebView::resizeEvent(QResizeEvent* event)
{
    AdSurface::resizeEvent(event);
    fitPage();
}

void ClickWebView::showEvent(QShowEvent* event)
{
    AdSurface::showEvent(event);
    if (m_window != window()) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        m_window->installEventFilter(this);
    }
    followVisibility();
}

void ClickWebView::hideEvent(QHideEvent* event)
{
    AdSurface::hideEvent(event);
    followVisibility();
}

void ClickWebView::followVisibility()
{
    QWebEnginePage* page = m_view->page();
    const bool seen = isVisible() && !window()->isMinimized();
    if (seen) {
        page->setLifecycleState(QWebEnginePage::LifecycleState::Active);
        page->setVisible(true);
    } else {
        // Only a page that counts as unseen may be frozen.
        page->setVisible(false);
        page->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
    }
}

void ClickWebView::fitPage()
{
    // Ads are laid out for the whole banner: a narrower one (a narrow window, a scaled screen)
    // shows them scaled down to its width rather than cut off above a scroll bar.
    const qreal fit = qreal(width()) / sizeHint().width();
    m_view->setZoomFactor(qBound(minimumZoom, fit, 1.0));
}

void ClickWebView::setPageHtml(const QString& html)
{
    QUrl base;
    base.setScheme(QStringLiteral("http"));
    base.setHost(QCoreApplication::organizationDomain());
    m_view->setHtml(html, base);
}

QUrl ClickWebView::requestedUrl() const
{
    return m_view->page()->requestedUrl();
}

bool ClickWebView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::WindowStateChange)
            followVisibility();
        return AdSurface::eventFilter(watched, event);
    }
    if (watched == m_view) {
        if (event->type() == QEvent::ChildAdded) {
            if (QObject* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
                child->installEventFilter(this);
        } else if (event->type() == QEvent::ContextMenu) {
            event->ignore();
            return true;
        }
        return AdSurface::eventFilter(watched, event);
    }
    if (event->type() != QEvent::MouseButtonRelease)
        return AdSurface::eventFilter(watched, event);
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return false;
    if (!m_hoveredLink.isEmpty()) {
        emit linkClicked(m_hoveredLink);
        return true;
    }
    // A page made from HTML text (a placeholder) is clickable as a whole.
    if (requestedUrl().scheme() == QLatin1String("data"))
        emit linkClicked(QString());
    return false;
}

// What AdSurface::create resolves.
extern "C" Q_DECL_EXPORT AdSurface* nuvvCreateAdSurface(QWidget* parent)
{
    return new ClickWebView(parent);
}
