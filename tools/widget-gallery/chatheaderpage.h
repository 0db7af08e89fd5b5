#pragma once

#include <QWidget>

// The top of a conversation: the header of a one-to-one chat with its level badge, a
// group's header with its participant chips and the find bar open, and the friend-request
// and private-session bars.
class ChatHeaderPage : public QWidget
{
    Q_OBJECT

public:
    explicit ChatHeaderPage(QWidget* parent = nullptr);
};
