#pragma once

#include <QWidget>

// The conversation page over the gallery's simulated account: a chat with its timeline and
// input beside the placeholder of a page that shows no conversation.
class ConversationPageGallery : public QWidget
{
    Q_OBJECT

public:
    explicit ConversationPageGallery(QWidget* parent = nullptr);
};
