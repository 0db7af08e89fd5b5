#pragma once

#include "chat_v2/giphysticker.h"
#include "sticker.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QUrl>

#include <functional>

class ChatBottomWidget;
class EmoticonController;
class GiphyStickersManager;
class PcmSource;
class PopupWindow;
class SendVoiceMessagePopup;
class Settings;
class StickersController;

// The pickers the conversation page opens over its input bar: emoticons, stickers, GIFs, the
// voice-message recorder and contact sharing, one of each at a time. Each shows in a balloon
// kept within the bar's width and pointing at the button that opened it; typing goes on in
// the input, except in the GIF picker, whose search field takes it. What is picked becomes
// recent, also in the settings.
class ComposerPickers : public QObject
{
    Q_OBJECT

public:
    // The pop-ups are windows of `page`, which owns this helper.
    ComposerPickers(ChatBottomWidget* inputBar, EmoticonController* emoticons, StickersController* stickers,
                    GiphyStickersManager* gifs, Settings* settings, QWidget* page);

    // Where each new recorder takes its sound from; unset, the microphone.
    void setPcmSourceFactory(std::function<PcmSource*()> factory) { m_pcmSourceFactory = std::move(factory); }

    void showEmoticons(const QRect& globalRect);
    void showStickers(const QRect& globalRect);
    void showGifs(const QRect& globalRect);
    // A recorder for the button at `globalRect`, not shown yet: the page connects it first.
    SendVoiceMessagePopup* createRecorder(const QRect& globalRect);
    void showContactSharing(const QString& jid, const QRect& globalRect);
    // Shows `popup` above the bar at `globalRect`; a popup wider than the room beside the
    // anchor moves in from the bar's end, its arrow still at the anchor.
    void showAligned(PopupWindow* popup, const QRect& globalRect) const;
    void closeAll();
    // An open recorder goes now: it reports its end while its page is whole.
    void deleteRecorder();

    // Puts the emoticon in at the input's cursor and first into the recents; false for an
    // unknown one.
    bool insertEmoticon(const QString& id);
    // Closes the sticker picker and makes the sticker recent; false for one no catalogue has.
    bool takeSticker(const Sticker& sticker);
    // Hides the GIF picker and remembers the choice; the GIF as the GIF service described
    // it, empty when unknown.
    GiphySticker takeGif(const QUrl& originalUrl);

signals:
    void emoticonSelected(QString id);
    void stickerSelected(Sticker sticker);
    void giphySelected(QUrl originalUrl);

private:
    // A balloon over the input bar with `picker` inside, kept in `popup` until it closes.
    PopupWindow* createPopup(QPointer<PopupWindow>& popup, QWidget* picker);
    // The same, shown, leaving the typing to the input.
    void showPopup(QPointer<PopupWindow>& popup, QWidget* picker, const QRect& globalRect);
    QWidget* page() const;

    QPointer<ChatBottomWidget> m_inputBar;
    QPointer<EmoticonController> m_emoticons;
    QPointer<StickersController> m_stickers;
    QPointer<GiphyStickersManager> m_gifs;
    QPointer<Settings> m_settings;
    std::function<PcmSource*()> m_pcmSourceFactory;
    QPointer<PopupWindow> m_emoticonPopup;
    QPointer<PopupWindow> m_stickerPopup;
    QPointer<PopupWindow> m_gifPopup;
    QPointer<PopupWindow> m_voiceMessagePopup;
    QPointer<PopupWindow> m_shareContactsPopup;
};
