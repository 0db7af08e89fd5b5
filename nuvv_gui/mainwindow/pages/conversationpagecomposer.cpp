// The composer's picker pop-ups of the conversation page and what their choices put in.
#include "mainwindow/pages/conversationpageconentwidget.h"

#include "chat_v2/chatbottomwidget.h"
#include "chat_v2/emoticonwidget.h"
#include "chat_v2/giphywidget.h"
#include "chat_v2/sendvoicemessagepopup.h"
#include "chat_v2/sharecontactspopup.h"
#include "chat_v2/stickerswidget.h"

#include "emoticoncontroller.h"
#include "factory.h"
#include "giphystickersmanager.h"
#include "requests/giphystickersrequest.h"
#include "settings/settings.h"
#include "stickerscontroller.h"
#include "storage/chatstateevent.h"
#include "storage/stickerevent.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "widgets/messagebox.h"
#include "widgets/popupwindow.h"
#include "widgets/widgetutils.h"

#include <QGuiApplication>
#include <QTextCursor>

PopupWindow* ConversationPageConentWidget::createPickerPopup(QPointer<PopupWindow>& popup, QWidget* picker)
{
    popup = new PopupWindow(this);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setWindowFlags(popup->windowFlags() | Qt::WindowDoesNotAcceptFocus);
    popup->titleBar()->hide();
    popup->setArrowPosition(PopupWindow::ArrowBottom);
    WidgetUtils::setBackgroundColor(popup, QColor(QStringLiteral("#272930")));
    popup->setCentralWidget(picker);
    return popup;
}

void ConversationPageConentWidget::showPickerPopup(QPointer<PopupWindow>& popup, QWidget* picker,
                                                   const QRect& globalRect)
{
    createPickerPopup(popup, picker);
    // Typing goes on in the input while the picker is open.
    popup->setFocusPolicy(Qt::NoFocus);
    popup->setFocusWidget(m_inputBar);
    popup->setOpenerRect(globalRect);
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

void ConversationPageConentWidget::shareGifyClicked(QRect globalRect)
{
    Factory* factory = Factory::instance();
    auto* picker = new GiphyWidget(factory ? factory->giphyStickersManager() : nullptr, this);
    connect(picker, &GiphyWidget::giphySelected, this, &ConversationPageConentWidget::giphySelected);
    PopupWindow* popup = createPickerPopup(m_gifPopup, picker);
    // Typing goes to the GIF search field.
    popup->setFocusProxy(picker);
    showAlignedPopup(popup, globalRect);
    popup->setFocus(Qt::OtherFocusReason);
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
    event.setDeliveryStatus(EventStorage::Event::BeingSent);
    event.setCategoryId(sticker.categoryId);
    event.setStickerId(sticker.stickerId);
    event.setUrl(QUrl(sticker.url, QUrl::TolerantMode));
    m_talk->sendEvent(event);
}

void ConversationPageConentWidget::giphySelected(QUrl originalUrl)
{
    if (m_gifPopup)
        m_gifPopup->hide();
    Factory* factory = Factory::instance();
    GiphyStickersManager* gifs = factory ? factory->giphyStickersManager() : nullptr;
    if (!gifs)
        return;
    gifs->setSelectedSticker(originalUrl);
    sendGiphy(gifs->stickerForUrl(originalUrl));
}

void ConversationPageConentWidget::sendGiphy(GiphySticker sticker)
{
    if (!m_talk || currentConversationJid.isEmpty() || sticker.isEmpty())
        return;
    // The object came from the GIF service: one without both renditions is no GIF to send.
    const QUrl large = GiphyStickersRequest::originalUrl(sticker);
    const QUrl small = GiphyStickersRequest::downsampledUrl(sticker);
    if (!large.isValid() || large.isRelative() || !small.isValid() || small.isRelative())
        return;
    EventStorage::StickerEvent event;
    event.setConversationId(currentConversationJid);
    event.setDeliveryStatus(EventStorage::Event::BeingSent);
    event.setStickerType(EventStorage::StickerEvent::Gif);
    event.setHiUrl(large);
    event.setHiSize(GiphyStickersRequest::originalSize(sticker));
    event.setLoUrl(small);
    event.setLoSize(GiphyStickersRequest::downsampledSize(sticker));
    event.setGifId(GiphyStickersRequest::stickerId(sticker));
    m_talk->sendEvent(event);
}

void ConversationPageConentWidget::sendVoiceMessageClicked(QRect globalRect)
{
    talk::MediaEngine* media = m_talk ? m_talk->mediaEngine() : nullptr;
    if (!media || !media->microphoneDevice().isUsable()) {
        MessageBox::critical(nullptr, tr("No microphone found"),
                             tr("Please ensure your microphone is working properly in order to send voice message."));
        return;
    }
    auto* recorder = new SendVoiceMessagePopup(this);
    recorder->setWindowFlags(recorder->windowFlags() | Qt::WindowDoesNotAcceptFocus);
    recorder->setAttribute(Qt::WA_DeleteOnClose);
    recorder->setFocusWidget(m_inputBar);
    recorder->setOpenerRect(globalRect);
    if (m_pcmSourceFactory)
        recorder->setPcmSource(m_pcmSourceFactory());
    // The chat the recording was started in gets its states and its file.
    const QString jid = currentConversationJid;
    connect(recorder, &SendVoiceMessagePopup::sendVoiceMessage, this, [this, recorder](const QString& path) {
        sendFiles({path}, recorder->duration(), true);
        recorder->close();
    });
    connect(recorder, &SendVoiceMessagePopup::recordStarted, this,
            [this, jid] { sendChatStateNotificationMessage(jid, EventStorage::ChatStateEvent::Recording); });
    connect(recorder, &QObject::destroyed, this,
            [this, jid] { sendChatStateNotificationMessage(jid, EventStorage::ChatStateEvent::Active); });
    // sendFiles sends to the shown chat: a recording goes with its chat when another is shown.
    connect(this, &ConversationPageConentWidget::currentConversationChanged, recorder,
            [recorder, jid](const QString& shown) {
                if (shown != jid)
                    recorder->close();
            });
    m_voiceMessagePopup = recorder;
    showAlignedPopup(recorder, globalRect);
}

void ConversationPageConentWidget::shareContactClicked(QRect globalRect)
{
    if (currentConversationJid.isEmpty())
        return;
    if (!m_sessionManager || m_sessionManager->sessionState() != SessionManager::Connected) {
        MessageBox::warning(nullptr, QGuiApplication::applicationDisplayName(),
                            tr("You cannot share contacts at this moment due to no internet connection.\n"
                               "Please make sure you have a stable connection and try again."));
        return;
    }
    Factory* factory = Factory::instance();
    QString error;
    if (!factory || !factory->canShareContact(currentConversationJid, &error)) {
        MessageBox::information(nullptr, tr("Send Contacts"), error);
        return;
    }
    auto* popup = new ShareContactsPopup(currentConversationJid, this);
    popup->setWindowFlags(popup->windowFlags() | Qt::WindowDoesNotAcceptFocus);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    m_shareContactsPopup = popup;
    showAlignedPopup(popup, globalRect);
}
