#pragma once

#include "widgets/popupwindow.h"

#include <QSet>
#include <QString>

class Button;
class ConversationView;
class RosterFilterModel;
class SearchLineEdit;

// Lists the user's contacts with check boxes, filtered as the user types, and sends the picked
// contacts' cards into the conversation, one shared-contact event each, then closes.
class ShareContactsPopup : public PopupWindow
{
    Q_OBJECT

public:
    ShareContactsPopup(const QString& conversationJid, QWidget* parent);
    ~ShareContactsPopup() override;

    QSize sizeHint() const override { return QSize(350, 380); }

    SearchLineEdit* searchField() const { return m_search; }
    ConversationView* rosterList() const { return m_list; }
    RosterFilterModel* rosterModel() const { return m_model; }
    Button* shareButton() const { return m_shareButton; }

private slots:
    void setSelectedParticipantCount(int count);
    void participantToggled(QString jid, bool checked);
    void shareContact(QString conversationJid, QString jid);

private:
    void shareAll();

    const QString m_conversationJid;
    SearchLineEdit* m_search;
    ConversationView* m_list;
    RosterFilterModel* m_model;
    Button* m_shareButton;
    QSet<QString> m_picked;
};
