#pragma once

#include "chat_v2/abstractcallareawidget.h"

#include <QPoint>
#include <QPointer>
#include <QRect>

class Button;
class CallAreaModel;
class CallAreaView;
class QLabel;
class QSpacerItem;

namespace talk {
class CallInstance;
} // namespace talk

// The group call area: the strip of participant tiles over a bar of round buttons bound
// straight to the call (answer, hang up, add participant, full screen, chat, microphone,
// resume) with the duration or an on-hold label at its right end.
class ConferenceCallAreaWidget : public AbstractCallAreaWidget
{
    Q_OBJECT

public:
    explicit ConferenceCallAreaWidget(QWidget* parent = nullptr);

    bool isCallAreaExpanded() const override;
    bool isFullScreenState() const override;
    CallAreaView* view() const { return m_view; }
    CallAreaModel* model() const { return m_model; }

signals:
    void showParticipantMenu(QPoint globalPos, QString jid, QRect indexRect);

public slots:
    void setCall(const QString& conferenceJid) override;
    void clear() override;
    void setCallAreaExpanded(bool expanded) override;
    void setFullScreenState(bool fullscreen) override;

private:
    talk::CallInstance* shownCall() const;
    void disconnectCall();
    void updateAnswerButton();
    void updateButtons();
    void balanceSpacers();

    QLabel* m_durationLabel;
    CallAreaView* m_view;
    CallAreaModel* m_model;
    Button* m_endCallButton;
    Button* m_chatButton;
    Button* m_microphoneButton;
    Button* m_resumeButton;
    Button* m_answerButton;
    Button* m_onHoldLabel;
    Button* m_fullScreenButton;
    Button* m_addParticipantsButton;
    QSpacerItem* m_leftSpacer;
    QSpacerItem* m_rightSpacer;
    // The call whose signals drive the area.
    QPointer<talk::CallInstance> m_call;
};
