#pragma once

#include <QString>
#include <QWidget>

class PaidCallChatAreaWidget;
class QStackedLayout;

namespace EventStorage {
class CallEvent;
} // namespace EventStorage

namespace talk {
class PhoneInfo;
} // namespace talk

// The call place above a conversation's timeline: page 0 the one-to-one call area, page 1
// the group call area, page 2 the paid-call area of a telephone-number chat. It forwards
// the page's calls to the visible call area and the areas' requests to the page. The two
// call areas keep only the call's JID and their expanded and full-screen states so far.
class CallWidget : public QWidget
{
    Q_OBJECT

public:
    enum Page { SingleCallPage = 0, ConferenceCallPage = 1, PaidCallPage = 2 };

    explicit CallWidget(QWidget* parent = nullptr);

    int currentIndex() const;
    void setCurrentIndex(int index);
    void setCall(const QString& jid);
    void clear();
    QString conversationJid() const;
    bool isCallAreaExpanded() const;
    bool isFullScreenState() const;
    void setCallAreaExpanded(bool expanded);
    void setFullScreenState(bool fullscreen);
    void setCallPopupVisible(bool visible);
    bool isCallPopupVisible() const { return m_callPopupVisible; }
    void setPaidCallEnabled(bool enabled);
    void setPaidCallPhoneInfo(const QString& name, const talk::PhoneInfo& info);
    void setPaidCallEvent(const QString& name, const EventStorage::CallEvent& callEvent);
    void clearPaidCallDetails();
    PaidCallChatAreaWidget* paidCallArea() const { return m_paidCallArea; }

signals:
    void toggleChat(bool active);
    void toggleFullScreen(bool active);
    void paidCallRequest(QString phoneNumber);
    void showParticipantMenu(QPoint globalPos, QString jid, QRect indexRect);

private:
    struct CallArea
    {
        QString jid;
        bool expanded = false;
        bool fullScreen = false;
    };
    // The visible call area; null while the paid-call area is shown.
    CallArea* visibleArea();
    const CallArea* visibleArea() const;

    QStackedLayout* m_pages;
    CallArea m_singleCallArea;
    CallArea m_conferenceCallArea;
    PaidCallChatAreaWidget* m_paidCallArea;
    bool m_callPopupVisible = false;
};
