#pragma once

#include <QString>
#include <QWidget>

class AbstractCallAreaWidget;
class ConferenceCallAreaWidget;
class PaidCallChatAreaWidget;
class QStackedLayout;
class SingleCallAreaWidget;

namespace EventStorage {
class CallEvent;
} // namespace EventStorage

namespace talk {
class PhoneInfo;
} // namespace talk

// The call place above a conversation's timeline: page 0 the one-to-one call area, page 1
// the group call area, page 2 the paid-call area of a telephone-number chat. It forwards
// the page's calls to the visible call area and the areas' requests to the page.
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
    SingleCallAreaWidget* singleCallArea() const { return m_singleCallArea; }
    ConferenceCallAreaWidget* conferenceCallArea() const { return m_conferenceCallArea; }
    PaidCallChatAreaWidget* paidCallArea() const { return m_paidCallArea; }

signals:
    void toggleChat(bool active);
    void toggleFullScreen(bool active);
    void paidCallRequest(QString phoneNumber);
    // The user asked for the audio settings instead of calling without headphones.
    void openSettings();
    void showParticipantMenu(QPoint globalPos, QString jid, QRect indexRect);

private:
    // The visible call area; null while the paid-call area is shown.
    AbstractCallAreaWidget* visibleArea() const;

    QStackedLayout* m_pages;
    SingleCallAreaWidget* m_singleCallArea;
    ConferenceCallAreaWidget* m_conferenceCallArea;
    PaidCallChatAreaWidget* m_paidCallArea;
    bool m_callPopupVisible = false;
};
