#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

class CallPopupController;
class CallsModel;
class CallsView;
class QLabel;
class QmlSceneView;
class QVBoxLayout;
class SessionManager;

namespace talk {
class MediaEngine;
} // namespace talk

// The small frameless window that floats above the others while calls run and the user
// does not look at them in the main window: the ongoing calls, and above them the video
// of the focused call. It never takes the keyboard focus and decides its own visibility
// from the calls, the session and the conversation the main window shows.
class CallPopupWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize videoSize{320, 180};

    CallPopupWidget(CallsModel* model, talk::MediaEngine* mediaEngine, SessionManager* sessionManager,
                    QWidget* parent = nullptr);
    ~CallPopupWidget() override;

    void onCallInitiated(const QString& callJid);
    void onCallDestroyed(const QString& callJid);
    void onConferenceJidUpdated(const QString& previousJid, const QString& newJid);
    // True exactly while the signed-in user's presence is Busy.
    void setBusy(bool busy);
    void updateVisibility();
    // The video's scene needs OpenGL before the window's native window is made.
    void setVisible(bool visible) override;

    QString activeChat() const { return m_activeChat; }
    bool isBusy() const { return m_busy; }
    CallPopupController* controller() const { return m_controller; }
    // The video's scene, made the first time a video is shown once its module is loaded:
    // null before, and when the scene cannot be shown.
    QmlSceneView* videoView() const { return m_videoView; }
    CallsView* callsView() const { return m_callsView; }
    QWidget* header() const { return m_header; }

signals:
    void videoStateChanged(bool visible);
    void showConversation(const QString& conversationJid);
    void showProfile(const QString& conversationJid);

public slots:
    void activeChatChanged(const QString& conversationJid);

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool shouldShowVideo() const;
    void createVideoView();
    void bindTo(const QString& jid);

    QPointer<talk::MediaEngine> m_mediaEngine;
    QPointer<SessionManager> m_sessionManager;
    QLabel* m_iconLabel;
    QLabel* m_titleLabel;
    QWidget* m_header;
    QmlSceneView* m_videoView = nullptr;
    bool m_videoViewPending = false;
    // The video is shown on the turn after the pop-up's next paint.
    bool m_videoAfterPaint = false;
    CallsView* m_callsView;
    QVBoxLayout* m_mainLayout;
    CallPopupController* m_controller;
    QString m_activeChat;
    QPoint m_dragOrigin;
    bool m_dragging = false;
    bool m_busy = false;
};
