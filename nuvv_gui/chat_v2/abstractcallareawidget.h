#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

class CreateConversationPopup;
class PopupWindow;

// What the one-to-one and the group call area share: the conversation shown (whose JID
// is the call's) with its expanded state kept per conversation, full screen coupled to
// the expanded state, the add-participant menu (contacts, or a telephone number added
// as a paid participant after the device checks) and dial-pad digits sent as DTMF.
class AbstractCallAreaWidget : public QWidget
{
    Q_OBJECT

public:
    explicit AbstractCallAreaWidget(QWidget* parent = nullptr);
    ~AbstractCallAreaWidget() override;

    QString conversationJid() const { return m_conversationJid; }
    QString telephoneNumber() const { return m_telephoneNumber; }

    virtual void setCallPopupVisible(bool visible);
    virtual void setCallAreaExpanded(bool expanded) = 0;
    virtual bool isCallAreaExpanded() const = 0;
    virtual void setFullScreenState(bool fullscreen) = 0;
    virtual bool isFullScreenState() const = 0;

    PopupWindow* addParticipantMenu() const;
    PopupWindow* dialpadPopup() const;
    CreateConversationPopup* addPeoplePopup() const;

signals:
    void toggleChat(bool active);
    void toggleFullScreen(bool active);
    void openSettings();

public slots:
    virtual void setCall(const QString& conversationJid);
    virtual void clear();

protected:
    // `globalRect`: the clicked button on the screen.
    void showAddParticipantMenu(const QRect& globalRect);

private slots:
    void addPaidCallRequest(const QString& phoneNumber);
    void addPaidCall();
    void digitPressed(QChar digit);

private:
    void closePopups();
    void addFromContacts(const QRect& globalRect);
    void callPhoneNumber(const QRect& globalRect);

    QString m_conversationJid;
    QString m_telephoneNumber;
    QHash<QString, bool> m_expandedStates;
    QPointer<PopupWindow> m_addParticipantMenu;
    QPointer<PopupWindow> m_dialpadPopup;
    QPointer<CreateConversationPopup> m_addPeoplePopup;
};
