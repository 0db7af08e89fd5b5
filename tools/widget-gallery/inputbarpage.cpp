/*
 * Stacks four ChatBottomWidget bars under bold captions; one lambda builds each bar, and the call
 * that follows puts it in the state to show.
 */
#include "inputbarpage.h"

#include "chat_v2/chatbottomwidget.h"
#include "util/fonts.h"

#include <QLabel>
#include <QVBoxLayout>

InputBarPage::InputBarPage(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 24, 40, 24);
    layout->setSpacing(8);

    // Hands the bar back already online and with its placeholder, so a caller changes just what
    // its caption names.
    const auto addBar = [this, layout](const QString& caption) {
        auto* label = new QLabel(caption, this);
        label->setFont(Fonts::bold11());
        layout->addSpacing(16);
        layout->addWidget(label);
        auto* bar = new ChatBottomWidget(this);
        bar->setPlaceholderText(tr("Type a message"));
        bar->setOnline(true);
        layout->addWidget(bar);
        return bar;
    };

    addBar(tr("Empty"));
    addBar(tr("Typing"))->setText(tr("See you at the lake at five :) (sun)"));
    addBar(tr("Selecting messages"))->setSelectionMode(true);
    addBar(tr("Offline"))->setOnline(false);
    layout->addStretch(1);
}
