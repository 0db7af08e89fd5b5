#pragma once

#include <QListView>
#include <QPointer>

class CallsDelegate;
namespace talk {
class MediaEngine;
} // namespace talk

// The ongoing calls and the running group calls one can join, one dark row per call;
// the buttons act on the call through the media engine. Takes no room without rows.
class CallsView : public QListView
{
    Q_OBJECT

public:
    CallsView(QAbstractItemModel* model, talk::MediaEngine* mediaEngine, int popup, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    CallsDelegate* callsDelegate() const { return m_delegate; }

signals:
    void showConversation(const QString& conversationJid);
    void showProfile(const QString& conversationJid);

private:
    // Runs the action on the JID's live call; nothing when there is none.
    template <class Action>
    void withCall(const QString& jid, Action action);

    QPointer<talk::MediaEngine> m_mediaEngine;
    CallsDelegate* m_delegate;
};
