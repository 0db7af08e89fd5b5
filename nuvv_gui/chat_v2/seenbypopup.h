#pragma once

#include "widgets/popupwindow.h"

class ConversationItemDelegate;
class ConversationView;
class SeenByModel;
class QVBoxLayout;

namespace EventStorage {
class SeenEvent;
}

// The dark list of who has read a conversation's newest messages, at most five rows high;
// it closes when the mouse leaves it.
class SeenByPopup : public PopupWindow
{
    Q_OBJECT

public:
    explicit SeenByPopup(QWidget* parent = nullptr);

    void setSeenEvent(const EventStorage::SeenEvent& event);
    SeenByModel* model() const { return m_model; }
    ConversationView* view() const { return m_view; }

protected:
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SeenByModel* m_model;
    ConversationItemDelegate* m_delegate;
    ConversationView* m_view;
    QVBoxLayout* m_layout;
};
