// The composer's picker pop-ups of the conversation page and what their choices put in.
#include "mainwindow/pages/conversationpageconentwidget.h"

#include "chat_v2/chatbottomwidget.h"
#include "chat_v2/emoticonwidget.h"
#include "chat_v2/stickerswidget.h"

#include "emoticoncontroller.h"
#include "factory.h"
#include "settings/settings.h"
#include "stickerscontroller.h"
#include "storage/stickerevent.h"
#include "talk/talk.h"
#include "widgets/popupwindow.h"
#include "widgets/widgetutils.h"

#include <QTextCursor>

void ConversationPageConentWidget::showPickerPopup(QPointer<PopupWindow>& popup, QWidget* picker,
                                                   const QRect& globalRect)
{
    popup = new PopupWindow(this);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setWindowFlags(popup->windowFlags() | Qt::WindowDoesNotAcceptFocus);
    popup->titleBar()->hide();
    popup->setArrowPosition(PopupWindow::ArrowBottom);
    WidgetUtils::setBackgroundColor(popup, QColor(QStringLiteral("#272930")));
    // Typing goes on in the input while the picker is open.
    popup->setFocusPolicy(Qt::NoFocus);
    popup->setCentralWidget(picker);
    popup->setFocusWidget(m_inputBar);
    showAlignedPopup(popup, globalRect);
}

void ConversationPageConentWidget::shareEmoticonClicked(QRect globalRect)
{
    Factory* factory = Factory::instance();
    auto* picker = new EmoticonWidget(factory ? factory->emoticonController() : nullptr, this);
    connect(picker, &EmoticonWidget::emoticonSelected, this, &ConversationPageConentWidget::emoticonSelected);
    showPickerPopup(m_emoticonPopup, picker, globalRect);
}

void ConversationPageConentWidget::shareStickerClicked(QRect globalRect)
{
    Factory* factory = Factory::instance();
    auto* picker = new StickersWidget(factory ? factory->stickersController() : nullptr, this);
    connect(picker, &StickersWidget::stickerSelected, this, &ConversationPageConentWidget::stickerSelected);
    showPickerPopup(m_stickerPopup, picker, globalRect);
}

void ConversationPageConentWidget::showAlignedPopup(QPointer<PopupWindow> popup, QRect globalRect)
{
    if (!popup)
        return;
    const int left = m_inputBar->mapToGlobal(QPoint(0, 0)).x();
    const int right = left + m_inputBar->width();
    const int width = popup->sizeHint().width();
    QRect anchor = globalRect;
    int arrowOffset = -1;
    if (globalRect.right() - left < width) {
        anchor.moveLeft(left);
        arrowOffset = globalRect.left() - left + globalRect.width() / 2;
    } else if (right - globalRect.left() < width) {
        anchor.translate(right - width - globalRect.left(), 0);
        arrowOffset = width + globalRect.left() + globalRect.width() / 2 - right;
    }
    popup->showAt(anchor, arrowOffset);
}

void ConversationPageConentWidget::emoticonSelected(QString id)
{
    Factory* factory = Factory::instance();
    EmoticonController* emoticons = factory ? factory->emoticonController() : nullptr;
    if (!emoticons || currentConversationJid.isEmpty())
        return;
    const EmoticonInfo info = emoticons->emoticon(id);
    if (info.key.isEmpty() || info.category == EmoticonV2::Category::Invalid)
        return;
    QTextCursor cursor = m_inputBar->textCursor();
    cursor.insertText(info.key);

    QStringList recents = emoticons->emoticonsOfCategory(EmoticonV2::Category::Recent);
    recents.removeAll(id);
    recents.prepend(id);
    // The whole list is replaced: writing it over the old one would keep a stale tail when the
    // key stood in it more than once.
    emoticons->replaceCategoryEmoticons(EmoticonV2::Category::Recent, recents);
    if (Settings* settings = factory->settings())
        settings->setEmoticonsRecents(recents);
}

void ConversationPageConentWidget::stickerSelected(Sticker sticker)
{
    Factory* factory = Factory::instance();
    StickersController* stickers = factory ? factory->stickersController() : nullptr;
    if (!stickers || !m_talk || currentConversationJid.isEmpty() || sticker.categoryId < 0 || sticker.stickerId < 0)
        return;
    if (m_stickerPopup)
        m_stickerPopup->close();
    stickers->addRecentSticker(sticker);
    if (Settings* settings = factory->settings())
        settings->setStickersRecents(stickers->recentStickerIds());

    EventStorage::StickerEvent event;
    event.setConversationId(currentConversationJid);
    event.setDeliveryStatus(0);
    event.setCategoryId(sticker.categoryId);
    event.setStickerId(sticker.stickerId);
    event.setUrl(QUrl(sticker.url, QUrl::TolerantMode));
    m_talk->sendEvent(event);
}
