#pragma once

#include <QWidget>

// The chat timeline of a conversation with the gallery's account: day labels, links,
// emoticons, edited, removed and notice rows, someone typing and the seen row; beside it
// the same timeline selecting messages.
class TimelinePage : public QWidget
{
    Q_OBJECT

public:
    explicit TimelinePage(QWidget* parent = nullptr);
};
