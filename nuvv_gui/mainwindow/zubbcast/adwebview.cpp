/*
 * Serves ads only while the session is connected, the application active and this window focused.
 * stateChanged() tests this and starts or stops serving; starting creates the web surface when
 * needed, runs the refresh timer and, for a real ad not yet reported, the impression timer. An ad
 * list reply becomes the surface's page, or a placeholder slide stands in. The end of the page
 * load leads back to stateChanged(), which arms the timers again. Stopping saves the time left, so
 * a short loss of focus resumes the countdown instead of fetching a new ad.
 */
#include "mainwindow/zubbcast/adwebview.h"

#include "mainwindow/zubbcast/adsurface.h"
#include "mainwindow/zubbcast/adtrackerwidget.h"

#include "breakpad.h"
#include "requests/adclickrequest.h"
#include "requests/adimpressionrequest.h"
#include "requests/adlistrequest.h"
#include "sessionmanager.h"
#include "settings/settings.h"
#include "shell/openglondemand.h"
#include "util/logging.h"
#include "util/timing.h"
#include "util/desktoplinks.h"

#include <QByteArrayList>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <unistd.h>

#include <utility>

// Q_INIT_RESOURCE declares an external function and so must be used outside any namespace. The
// call keeps the slide resources registered even when they are linked from a static library.
static void initZubbcastResources()
{
    Q_INIT_RESOURCE(zubbcast);
}

namespace {

// Both are milliseconds before Timing::scaled: ten minutes between ad lists, and one second of
// serving before an ad's impression is reported.
constexpr int refreshInterval = 600000;
constexpr int impressionDelay = 1000;

int scaledRefreshInterval()
{
    return Timing::scaled(refreshInterval);
}

// One ad list and one impression report at a time, whichever view sent them.
QPointer<AdListRequest>& runningAdList()
{
    // The guarded pointer turns null when the request is destroyed, which lets the next one go; no
    // callback has to clear it.
    static QPointer<AdListRequest> request;
    return request;
}

QPointer<AdImpressionRequest>& runningImpression()
{
    static QPointer<AdImpressionRequest> request;
    return request;
}

// Ad links come from outside: only web pages open.
void openWebLink(const QString& link)
{
    // Text without a scheme gives an empty one and is refused with a warning; an empty link is
    // dropped silently.
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        DesktopLinks::open(url);
    else if (!link.isEmpty())
        qCWarning(lcGui) << "Ad link not opened, it is no web page:" << url.scheme();
}

// The environment variables the web engine reads its switches from as it starts.
const char engineFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
const char sandboxVariable[] = "QTWEBENGINE_DISABLE_SANDBOX";

// One environment variable as it was, put back by restore().
struct SavedVariable
{
    // Keeps the name as a pointer, so it must outlive this object; the constants above do.
    explicit SavedVariable(const char* name)
        : name(name)
        , set(qEnvironmentVariableIsSet(name))
        , value(qgetenv(name))
    {
    }

    void restore() const
    {
        if (set)
            qputenv(name, value);
        else
            qunsetenv(name);
    }

    const char* name;
    // Kept apart from the value because qgetenv returns an empty array both for an unset variable
    // and for one set to nothing, and restore() must tell them apart.
    bool set;
    QByteArray value;
};

const char* stateName(Qt::ApplicationState state)
{
    return state == Qt::ApplicationActive ? "active" : "inactive";
}

} // namespace

const QString AdWebView::defaultPlaceholderFile = QStringLiteral(":/nuvv_gui/mainwindow/zubbcast/resources/slides.json");

// The tracker gets no parent, so it is a window of its own that the destructor has to delete.
// Placeholders are loaded before stateChanged(), since serving may need to fall back on them.
AdWebView::AdWebView(SessionManager* sessionManager, Settings* settings, QWidget* parent)
    : QWidget(parent)
    , m_tracker(new AdTrackerWidget)
    , m_sessionManager(sessionManager)
    , m_settings(settings)
    , m_layout(new QVBoxLayout(this))
{
    initZubbcastResources();
    setObjectName(QStringLiteral("AdWebView"));
    m_layout->setContentsMargins(0, 8, 0, 8);
    loadPlaceholders();
    stateChanged();
    setFocusPolicy(Qt::NoFocus);

    auto* showTracker = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_A), this);
    showTracker->setContext(Qt::WindowShortcut);
    connect(showTracker, &QShortcut::activated, m_tracker, [this] {
        m_tracker->show();
        m_tracker->raise();
    });

    // The countdown in the title is read only while the tracker shows: a hidden tracker
    // would wake the idle program every second.
    m_titleTimer = new QTimer(m_tracker);
    m_titleTimer->setInterval(Timing::scaled(1000));
    connect(m_titleTimer, &QTimer::timeout, this, &AdWebView::updateTrackerTitle);
    m_tracker->installEventFilter(this);
}

AdWebView::~AdWebView()
{
    // Takes the title timer, its child, along. Deleting it here, while this object is still whole,
    // keeps eventFilter() usable for events sent as the tracker goes.
    delete m_tracker;
}

bool AdWebView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tracker && event->type() == QEvent::Show) {
        // The timer's first tick comes only after a full interval, so the title is brought up to
        // date at once.
        updateTrackerTitle();
        m_titleTimer->start();
    } else if (watched == m_tracker && event->type() == QEvent::Hide) {
        m_titleTimer->stop();
    }
    // The tracker's events are observed, not consumed; they still reach it.
    return QWidget::eventFilter(watched, event);
}

void AdWebView::prepareProcess()
{
    OpenGlOnDemand::holdBack();
}

// Flags already set come first and are kept. An empty input gives "--log-level=3 --browser-test",
// while "--enable-logging" gives "--enable-logging --browser-test", because a caller's own logging
// choice suppresses the log level.
QByteArray AdWebView::engineFlags(const QByteArray& given)
{
    QByteArrayList flags;
    if (!given.isEmpty())
        flags.append(given);
    // The engine writes its errors straight to the console, and on an ordinary desktop they
    // are about its surroundings (a netlink socket in use, a GPU context tried again); what
    // the banner needs to know reaches it through the view's signals.
    if (!given.contains("--log-level") && !given.contains("--enable-logging") && !given.contains("--disable-logging"))
        flags.append(QByteArrayLiteral("--log-level=3"));
    // Without it the engine wakes the GUI thread every five seconds to read the system's free
    // memory, so as to shed its caches when memory runs short; the banner's one small page has
    // little to shed. The engine has no other switch for that poll.
    flags.append(QByteArrayLiteral("--browser-test"));
    return flags.join(' ');
}

bool AdWebView::webEngineAvailable()
{
    // The engine aborts the process when it finds no shared OpenGL context (the offscreen
    // platform has none).
    return OpenGlOnDemand::ensure();
}

// Null until serving has started for the first time with a working web engine.
AdSurface* AdWebView::webView() const
{
    return m_webView;
}

QSize AdWebView::sizeHint() const
{
    return QSize(728, 135);
}

void AdWebView::loadPlaceholders(const QString& file)
{
    // Cleared before reading, so a file that cannot be read or parsed leaves no slides, and
    // showNextPlaceholder() then does nothing.
    m_placeholders.clear();
    QFile slides(file);
    if (!slides.open(QIODevice::ReadOnly)) {
        qCWarning(lcGui) << "Placeholders not loaded:" << slides.errorString();
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(slides.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcGui) << "Placeholders not loaded:" << error.errorString();
        return;
    }
    const QString language = m_settings ? m_settings->language() : QString();
    const QJsonArray list = document.object().value(QLatin1String("slides")).toArray();
    for (const QJsonValue& value : list) {
        const QJsonObject slide = value.toObject();
        const QJsonObject langs = slide.value(QLatin1String("langs")).toObject();
        QJsonObject entry = langs.value(language).toObject();
        // The fallback works slide by slide: with the language "de", a slide offering only "en"
        // uses its English entry. If that is missing too, the slide is still stored, with an empty
        // path and link.
        if (!langs.contains(language)) {
            if (!langs.contains(QLatin1String("en")))
                qCWarning(lcGui) << "Placeholders don't have default lang [en]";
            entry = langs.value(QLatin1String("en")).toObject();
        }
        // The id is the key that showNextPlaceholder() looks up as index modulo count, so the ids
        // must run from 0 without gaps. A repeated id replaces the earlier slide.
        m_placeholders.insert(slide.value(QLatin1String("id")).toInt(),
                              {entry.value(QLatin1String("path")).toString(),
                               entry.value(QLatin1String("url")).toString()});
    }
}

void AdWebView::stateChanged()
{
    // -1 stands for a missing session manager and leads to stopServingAds().
    const int session = m_sessionManager ? int(m_sessionManager->sessionState()) : -1;
    const Qt::ApplicationState appState = QGuiApplication::applicationState();
    // Null until the window has been created natively; that counts as not focused.
    QWindow* ownWindow = window()->windowHandle();
    const bool focused = ownWindow && QGuiApplication::focusWindow() == ownWindow;
    qCInfo(lcGui) << "Ad view: session state" << session << "application" << stateName(appState) << "visible"
                  << isVisible() << "focused" << focused;
    if (session == SessionManager::Connected && appState == Qt::ApplicationActive && focused) {
        startServingAds();
        return;
    }
    // Stopping may save the time left, so the reset below must come after it. With -1 in both
    // fields the next session begins with the first slide and an immediate ad request.
    stopServingAds();
    if (session == SessionManager::WrappingUp) {
        m_placeholderIndex = -1;
        m_remainingRefreshTime = -1;
    }
}

// Called again on each favourable state change and after each page load, so each step first checks
// whether it is already done.
void AdWebView::startServingAds()
{
    if (!m_webView && !createWebView())
        return;
    qCInfo(lcGui) << "Ad view: remaining refresh time" << m_remainingRefreshTime / 1000 << "s";
    if (!m_refreshTimer) {
        m_refreshTimer = new QTimer(this);
        m_refreshTimer->setSingleShot(true);
        m_refreshTimer->setInterval(scaledRefreshInterval());
        connect(m_refreshTimer, &QTimer::timeout, this, &AdWebView::requestAds);
        m_impressionTimer = new QTimer(this);
        m_impressionTimer->setSingleShot(true);
        m_impressionTimer->setInterval(Timing::scaled(impressionDelay));
        connect(m_impressionTimer, &QTimer::timeout, this, &AdWebView::sendImpression);
    }
    // An ad already reported, a placeholder or an empty surface starts no impression. Since
    // stopServingAds() discards this timer's progress, the delay has to pass in one uninterrupted
    // stretch.
    if (!m_impressionTimer->isActive() && !m_impressionSent && !m_showingPlaceholder && hasPage()) {
        qCInfo(lcGui) << "Starting impression timer:" << impressionDelay;
        m_impressionTimer->start();
    }
    if (m_refreshTimer->isActive())
        return;
    // With 240000 ms left from an earlier stop, the timer runs for just that time and no request
    // goes out now. At zero or below, the request is due at once and the timer takes the full
    // interval.
    const bool requestNow = m_remainingRefreshTime <= 0;
    m_refreshTimer->start(requestNow ? scaledRefreshInterval() : m_remainingRefreshTime);
    qCInfo(lcGui) << "Starting ad refresh timer:" << m_refreshTimer->interval();
    // The timer is already running here, so a stateChanged() call resulting from the request finds
    // it active and does not ask a second time.
    if (requestNow)
        requestAds();
    // The single-shot timer is inactive after it fires. The page load that follows comes back
    // here, finds this full interval and arms the timer for the next round without another
    // request.
    m_remainingRefreshTime = scaledRefreshInterval();
}

bool AdWebView::createWebView()
{
    // Creation is tried again at each start of serving, but a failure is logged only once per
    // process. Both kinds of failure share the flag.
    static bool told = false;
    if (!webEngineAvailable()) {
        if (!std::exchange(told, true))
            qCInfo(lcGui) << "Ad view: no OpenGL for the web engine, no ads served";
        return false;
    }
    QString error;
    {
        // The engine starts with the first surface and reads its switches then; the programs
        // this one starts afterwards (the monitor, the browser for a link) inherit the
        // environment as it was.
        const SavedVariable flags(engineFlagsVariable);
        const SavedVariable sandbox(sandboxVariable);
        // The saved value is passed in so that switches set by the user stay in force.
        qputenv(engineFlagsVariable, engineFlags(flags.value));
        // The browser engine refuses to run its sandbox as root.
        if (geteuid() == 0)
            qputenv(sandboxVariable, "1");
        m_webView = AdSurface::create(this, &error);
        // Runs whether or not the surface was made, so a failed attempt leaves no changed
        // environment either.
        flags.restore();
        sandbox.restore();
    }
    if (!m_webView) {
        if (!std::exchange(told, true))
            qCWarning(lcGui) << "Ad view: the web view module did not load, no ads served:" << error;
        return false;
    }
    // The web engine brings its own allocation failure handling; ours reports the crash.
    if (Breakpad* breakpad = Breakpad::instance())
        breakpad->installNewHandler();
    // The standard leaderboard banner, narrower where the window has less room: a small or
    // scaled screen must not be held wider than it is by the ad.
    m_webView->setMinimumSize(0, 90);
    m_webView->setMaximumSize(728, 90);
    m_webView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_webView, &AdSurface::linkClicked, this, &AdWebView::linkClicked);
    connect(m_webView, &AdSurface::loadFinished, this, &AdWebView::pageLoaded);
    m_layout->addWidget(m_webView, 0, Qt::AlignCenter);
    return true;
}

void AdWebView::stopServingAds()
{
    if (m_refreshTimer && m_refreshTimer->isActive()) {
        // Must be read before stop(): an inactive timer reports -1, which startServingAds() would
        // take as a request being due. Stopped four minutes into an unscaled ten-minute run, it
        // saves 360000.
        m_remainingRefreshTime = m_refreshTimer->remainingTime();
        m_refreshTimer->stop();
    }
    if (m_impressionTimer)
        m_impressionTimer->stop();
}

bool AdWebView::hasPage() const
{
    // A placeholder counts as a page too, because it is set through the same surface call.
    return m_webView && !m_webView->requestedUrl().isEmpty();
}

void AdWebView::requestAds()
{
    QPointer<AdListRequest>& running = runningAdList();
    // The pointer is shared by the views, so a request still running for another one makes this
    // call do nothing.
    if (running || !m_sessionManager)
        return;
    auto* request = new AdListRequest(m_sessionManager);
    running = request;
    m_tracker->addRequest(request);
    request->sendOnce(
        this, [this, request] { adListReceived(request); }, [this] { adListFailed(); });
}

void AdWebView::adListReceived(AdListRequest* request)
{
    qCInfo(lcNetwork) << "AdListRequest received:" << request->httpStatusCode();
    // Each reply counts as a new ad whose impression is still open. The impression timer is not
    // started here but by stateChanged() once the page has loaded.
    m_impressionSent = false;
    const QString leaderboard = request->leaderboard();
    if (request->httpStatusCode() == 200 && !leaderboard.isEmpty() && m_webView) {
        // Both texts go in with one arg() call, so a "%1" inside the received header is not
        // mistaken for the second place marker.
        m_webView->setPageHtml(QStringLiteral("<!DOCTYPE html><html><head>%0</head>%1</html>")
                                   .arg(request->header(), leaderboard));
        m_showingPlaceholder = false;
        return;
    }
    qCInfo(lcNetwork) << "No ad: status" << request->httpStatusCode() << "leaderboard size" << leaderboard.size();
    showNextPlaceholder();
}

void AdWebView::adListFailed()
{
    qCInfo(lcNetwork) << "AdListRequest retrieval failed";
    // A page already showing is kept; only an empty surface gets a placeholder.
    if (!hasPage())
        showNextPlaceholder();
    // When the request came from the refresh timer, that timer has run out; this arms it again if
    // ads may still be served.
    stateChanged();
}

void AdWebView::sendImpression()
{
    QPointer<AdImpressionRequest>& running = runningImpression();
    // Once per ad, and never for a placeholder.
    if (running || !m_sessionManager || m_impressionSent || m_showingPlaceholder)
        return;
    auto* request = new AdImpressionRequest(m_sessionManager);
    running = request;
    m_tracker->addRequest(request);
    request->sendOnce(
        this,
        [this] {
            // Set only on success. After a failure the flag stays false, so the next start of
            // serving runs the impression timer again.
            m_impressionSent = true;
            qCDebug(lcNetwork) << "AdImpressionRequest received";
        },
        [] { qCDebug(lcNetwork) << "AdImpressionRequest retrieval failed"; });
}

// Unlike ad lists and impressions, clicks are not held back by a running request; each one is
// sent.
void AdWebView::sendClick()
{
    if (!m_sessionManager)
        return;
    auto* request = new AdClickRequest(m_sessionManager);
    m_tracker->addRequest(request);
    request->sendOnce(
        this, [] { qCDebug(lcNetwork) << "AdClickRequest received"; },
        [] { qCDebug(lcNetwork) << "AdClickRequest retrieval failed"; });
}

void AdWebView::showNextPlaceholder()
{
    if (m_placeholders.isEmpty() || !m_webView)
        return;
    // Advanced before use, so -1 leads to slide 0; with three slides, index 4 shows id 1. The
    // index then stays put, because linkClicked() uses it to find the address of the slide on
    // show.
    ++m_placeholderIndex;
    const Placeholder placeholder = m_placeholders.value(m_placeholderIndex % m_placeholders.size());
    m_webView->setPageHtml(
        QStringLiteral("<!DOCTYPE html><html></head><body style=\"margin: 0;  !important; padding: 0 !important; "
                       "overflow:hidden;\"><div style=\"width: 728px; max-width: 728px; height: 135px; max-height: "
                       "135px; margin: auto; display:table-cell;vertical-align:middle; text-align:center\"><img "
                       "border=\"0\" src=\"%1\" width=\"728px\" height=\"90px\" style=\"cursor: pointer; "
                       "position:absolute; top: 0; bottom: 0; left: 0; margin: auto; \"></div></body></html>")
            .arg(placeholder.path.toHtmlEscaped()));
    m_showingPlaceholder = true;
}

void AdWebView::pageLoaded(bool ok)
{
    const QUrl requested = m_webView->requestedUrl();
    if (ok) {
        qCDebug(lcGui) << "Ad page loaded:" << requested.toString().left(80);
    } else {
        qCWarning(lcGui) << "Ad page failed to load:" << requested.toString().left(80);
        // The placeholder is itself a page load, so its result arrives here again.
        showNextPlaceholder();
    }
    stateChanged();
}

void AdWebView::linkClicked(const QString& link)
{
    // A placeholder page holds just an image, so the reported link is ignored and the slide's own
    // address is opened. No click request is sent for it.
    if (m_showingPlaceholder) {
        if (!m_placeholders.isEmpty())
            openWebLink(m_placeholders.value(m_placeholderIndex % m_placeholders.size()).url);
        return;
    }
    openWebLink(link);
    sendClick();
}

void AdWebView::updateTrackerTitle()
{
    // The refresh timer exists only once serving has begun; until then the title stays as it is.
    if (!m_refreshTimer)
        return;
    const bool active = m_refreshTimer->isActive();
    // While stopped, the saved time is shown. Division drops the fraction: 125400 gives 125, and
    // -1 gives 0.
    const int remaining = active ? m_refreshTimer->remainingTime() : m_remainingRefreshTime;
    m_tracker->setWindowTitle(QStringLiteral("Ads Tracking: refresh timer state: %1, remaining time: %2sec")
                                  .arg(active ? QStringLiteral("Active") : QStringLiteral("Inactive"))
                                  .arg(remaining / 1000));
}
