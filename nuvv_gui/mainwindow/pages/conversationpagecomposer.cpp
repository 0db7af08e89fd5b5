// The composer's pickers of the conversation page and what their choices put in.
#include "mainwindow/pages/conversationpageconentwidget.h"

#include "mainwindow/pages/composerpickers.h"

#include "chat_v2/sendvoicemessagepopup.h"

#include "factory.h"
#include "requests/giphystickersrequest.h"
#include "storage/chatstateevent.h"
#include "storage/stickerevent.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "widgets/messagebox.h"
#include "widgets/popupwindow.h"

#include <QGuiApplication>

void ConversationPageConentWidget::createPickers()
{
    // The catalogues live as long as the locator; the page takes them once.
    Factory* factory = Factory::instance();
    // Needs the input bar, so the constructor calls this after createContent. Without a Factory
    // the pickers get four null pointers instead of their catalogues and settings.
    m_pickers = new ComposerPickers(m_inputBar, factory ? factory->emoticonController() : nullptr,
                                    factory ? factory->stickersController() : nullptr,
                                    factory ? factory->giphyStickersManager() : nullptr,
                                    factory ? factory->settings() : nullptr, this);
    connect(m_pickers, &ComposerPickers::emoticonSelected, this, &ConversationPageConentWidget::emoticonSelected);
    connect(m_pickers, &ComposerPickers::stickerSelected, this, &ConversationPageConentWidget::stickerSelected);
    connect(m_pickers, &ComposerPickers::giphySelected, this, &ConversationPageConentWidget::giphySelected);
}

void ConversationPageConentWidget::setPcmSourceFactory(std::function<PcmSource*()> factory)
{
    // Uses m_pickers unchecked, which holds because createPickers runs inside the constructor. The
    // same goes for the other methods here that forward to it.
    m_pickers->setPcmSourceFactory(std::move(factory));
}

void ConversationPageConentWidget::shareEmoticonClicked(QRect globalRect)
{
    m_pickers->showEmoticons(globalRect);
}

void ConversationPageConentWidget::shareStickerClicked(QRect globalRect)
{
    m_pickers->showStickers(globalRect);
}

void ConversationPageConentWidget::shareGifyClicked(QRect globalRect)
{
    m_pickers->showGifs(globalRect);
}

void ConversationPageConentWidget::showAlignedPopup(QPointer<PopupWindow> popup, QRect globalRect)
{
    m_pickers->showAligned(popup, globalRect);
}

void ConversationPageConentWidget::emoticonSelected(QString id)
{
    // An emoticon goes into the text being written and nothing is sent yet. With no chat open the
    // choice is dropped.
    if (!currentConversationJid.isEmpty())
        m_pickers->insertEmoticon(id);
}

// Unlike an emoticon, a chosen sticker is sent at once as an event of its own and leaves the typed
// text alone.
void ConversationPageConentWidget::stickerSelected(Sticker sticker)
{
    // takeSticker stands last on purpose: it is asked only when there is an engine and an open
    // chat, and its false stops the sending.
    if (!m_talk || currentConversationJid.isEmpty() || !m_pickers->takeSticker(sticker))
        return;
    EventStorage::StickerEvent event;
    event.setConversationId(currentConversationJid);
    event.setDeliveryStatus(EventStorage::Event::BeingSent);
    event.setCategoryId(sticker.categoryId);
    event.setStickerId(sticker.stickerId);
    // Tolerant parsing lets QUrl mend small slips in the address, such as a bare space, which
    // becomes %20.
    event.setUrl(QUrl(sticker.url, QUrl::TolerantMode));
    m_talk->sendEvent(event);
}

void ConversationPageConentWidget::giphySelected(QUrl originalUrl)
{
    // The picker gives only an address; takeGif turns it into the full GIF object. An empty object
    // is stopped by the check in sendGiphy.
    sendGiphy(m_pickers->takeGif(originalUrl));
}

void ConversationPageConentWidget::sendGiphy(GiphySticker sticker)
{
    if (!m_talk || currentConversationJid.isEmpty() || sticker.isEmpty())
        return;
    // The object came from the GIF service: one without both renditions is no GIF to send.
    const QUrl large = GiphyStickersRequest::originalUrl(sticker);
    const QUrl small = GiphyStickersRequest::downsampledUrl(sticker);
    // Both tests are needed: an empty address is invalid, while "media/a.gif" parses as valid but
    // is relative, and the peer could not load it.
    if (!large.isValid() || large.isRelative() || !small.isValid() || small.isRelative())
        return;
    EventStorage::StickerEvent event;
    event.setConversationId(currentConversationJid);
    event.setDeliveryStatus(EventStorage::Event::BeingSent);
    event.setStickerType(EventStorage::StickerEvent::Gif);
    // The event carries two renditions, each with its size: the original as Hi and the downsampled
    // one as Lo.
    event.setHiUrl(large);
    event.setHiSize(GiphyStickersRequest::originalSize(sticker));
    event.setLoUrl(small);
    event.setLoSize(GiphyStickersRequest::downsampledSize(sticker));
    event.setGifId(GiphyStickersRequest::stickerId(sticker));
    m_talk->sendEvent(event);
}

void ConversationPageConentWidget::sendVoiceMessageClicked(QRect globalRect)
{
    // A missing talk engine or media engine ends in the same message as an unusable microphone.
    talk::MediaEngine* media = m_talk ? m_talk->mediaEngine() : nullptr;
    if (!media || !media->microphoneDevice().isUsable()) {
        MessageBox::critical(nullptr, tr("No microphone found"),
                             tr("Please ensure your microphone is working properly in order to send voice message."));
        return;
    }
    SendVoiceMessagePopup* recorder = m_pickers->createRecorder(globalRect);
    // The chat the recording was started in gets its states and its file.
    const QString jid = currentConversationJid;
    connect(recorder, &SendVoiceMessagePopup::sendVoiceMessage, this, [this, recorder](const QString& path) {
        // The duration is asked of the recorder before it is closed. The last argument marks the
        // file as a voice message.
        sendFiles({path}, recorder->duration(), true);
        recorder->close();
    });
    connect(recorder, &SendVoiceMessagePopup::recordStarted, this,
            [this, jid] { sendChatStateNotificationMessage(jid, EventStorage::ChatStateEvent::Recording); });
    // Tied to the recorder's destruction, so Active replaces Recording whether the message was
    // sent or given up. The captured jid keeps it addressed to the first chat even after a switch.
    connect(recorder, &QObject::destroyed, this,
            [this, jid] { sendChatStateNotificationMessage(jid, EventStorage::ChatStateEvent::Active); });
    // sendFiles sends to the shown chat: a recording goes with its chat when another is shown.
    connect(this, &ConversationPageConentWidget::currentConversationChanged, recorder,
            [recorder, jid](const QString& shown) {
                // The signal also comes when the same chat is set again. A recording started in A
                // goes on when A is reported, and closes for B or for an empty jid.
                if (shown != jid)
                    recorder->close();
            });
    // Shown last, when the connections above are in place to hear whatever the recorder reports.
    m_pickers->showAligned(recorder, globalRect);
}

// Three conditions are checked in turn before the picker opens: an open chat, a connected session,
// and the Factory's permission for this chat.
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
    // canShareContact writes the reason for its refusal into error, and that text is what the user
    // reads.
    if (!factory || !factory->canShareContact(currentConversationJid, &error)) {
        MessageBox::information(nullptr, tr("Send Contacts"), error);
        return;
    }
    m_pickers->showContactSharing(currentConversationJid, globalRect);
}
