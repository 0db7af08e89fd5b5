#pragma once

#include "widgets/popupwindow.h"

#include <QPointer>
#include <QSet>
#include <QString>

class AccountsController;
class Button;
class ConversationView;
class QLabel;
class SearchLineEdit;
class StatusController;

namespace talk {
class Talk;
} // namespace talk

// Picks contacts for a group chat and asks the engine for it: a new group from scratch or
// from a one-to-one chat (people, then a mandatory topic), or more people for an existing
// group (one step). Failures show in red under the field and keep the pop-up open with
// its picks.
class CreateConversationPopup : public PopupWindow
{
    Q_OBJECT

public:
    CreateConversationPopup(int maxParticipants, const QString& conversationId, talk::Talk* talk,
                            AccountsController* accounts, StatusController* statuses, QWidget* parent = nullptr);
    CreateConversationPopup(int maxParticipants, talk::Talk* talk, AccountsController* accounts,
                            StatusController* statuses, QWidget* parent = nullptr);

    QSet<QString> selectedJids() const { return m_selectedJids; }
    int step() const { return m_step; }

public slots:
    void startClicked();
    void setSelectedParticipantCount(int count);
    void participantToggled(QString jid, bool checked);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setStep(int step, bool addToExisting);
    bool addsToExisting() const;
    // The error of an attempt to start; empty when the engine was asked.
    QString start();

    QPointer<talk::Talk> m_talk;
    QLabel* m_stepLabel;
    SearchLineEdit* m_field;
    QLabel* m_errorLabel;
    Button* m_cancelButton;
    Button* m_addButton;
    QLabel* m_countLabel;
    ConversationView* m_rosterList;
    ConversationView* m_addedList;
    QSet<QString> m_selectedJids;
    QString m_conversationId;
    int m_step = 0;
    int m_maxParticipants;
};
