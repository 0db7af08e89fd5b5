#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

class AdListRequest;
class AdSurface;
class AdTrackerWidget;
class QTimer;
class QVBoxLayout;
class SessionManager;
class Settings;

// The advertising banner above the pages. While the session is connected and the window
// has the focus it fetches an ad every ten minutes, shows it, reports one impression once
// it has been on screen for a second and reports clicks. Without an ad it rotates through
// built-in placeholder banners that open fixed web pages. Every request is listed in the
// tracker window (Ctrl+Alt+Shift+A).
class AdWebView : public QWidget
{
    Q_OBJECT

public:
    struct Placeholder
    {
        QString path;
        QString url;
    };

    static const QString defaultPlaceholderFile;

    AdWebView(SessionManager* sessionManager, Settings* settings, QWidget* parent = nullptr);
    ~AdWebView() override;

    // What the web engine needs before the application object exists.
    static void prepareProcess();
    // The engine's command-line flags for the flags a developer gave: its own log keeps to
    // fatal lines on the console unless they choose its logging, and it does not poll the
    // system's memory. They are in the environment only while the engine starts.
    static QByteArray engineFlags(const QByteArray& given);
    // Whether a web view can run: it needs the application's shared OpenGL context, which
    // is created by the first call.
    static bool webEngineAvailable();

    QSize sizeHint() const override;

    AdTrackerWidget* tracker() const { return m_tracker; }
    // Null until serving first starts.
    AdSurface* webView() const;
    // Null until serving first starts.
    const QTimer* refreshTimer() const { return m_refreshTimer; }
    const QTimer* impressionTimer() const { return m_impressionTimer; }
    // Runs while the tracker window shows.
    const QTimer* trackerTitleTimer() const { return m_titleTimer; }
    int remainingRefreshTime() const { return m_remainingRefreshTime; }
    bool isShowingPlaceholder() const { return m_showingPlaceholder; }
    int placeholderIndex() const { return m_placeholderIndex; }
    QHash<int, Placeholder> placeholders() const { return m_placeholders; }

public slots:
    // Serves while the session is connected, the application active and its window
    // focused; stops otherwise, keeping what is left of the refresh interval.
    void stateChanged();
    void startServingAds();
    void stopServingAds();
    // Replaces the placeholders by those of `file`; none when it cannot be read.
    void loadPlaceholders(const QString& file = defaultPlaceholderFile);
    // Nothing without placeholders.
    void showNextPlaceholder();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The web surface, once the web engine can run and its module loads.
    bool createWebView();
    void requestAds();
    void sendImpression();
    void sendClick();
    void adListReceived(AdListRequest* request);
    void adListFailed();
    void pageLoaded(bool ok);
    void linkClicked(const QString& link);
    void updateTrackerTitle();
    bool hasPage() const;

    AdTrackerWidget* m_tracker;
    QPointer<SessionManager> m_sessionManager;
    QPointer<Settings> m_settings;
    QVBoxLayout* m_layout;
    QTimer* m_refreshTimer = nullptr;
    QTimer* m_impressionTimer = nullptr;
    QTimer* m_titleTimer = nullptr;
    QPointer<AdSurface> m_webView;
    QHash<int, Placeholder> m_placeholders;
    int m_placeholderIndex = -1;
    int m_remainingRefreshTime = -1;
    bool m_impressionSent = false;
    bool m_showingPlaceholder = false;
};
