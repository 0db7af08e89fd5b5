/*
 * Builds a fresh picker for each opening, wraps it in a balloon window and relays the choice as a
 * signal of its own. Nothing is inserted or remembered at that point: the receiver hands the
 * choice back through insertEmoticon(), takeSticker() or takeGif(), which update the recents or
 * the selection. The open windows are tracked by QPointers that turn null when a window is
 * deleted, so closing needs no bookkeeping.
 */
#include "mainwindow/pages/composerpickers.h"

#include "chat_v2/chatbottomwidget.h"
#include "chat_v2/emoticonwidget.h"
#include "chat_v2/giphywidget.h"
#include "chat_v2/sendvoicemessagepopup.h"
#include "chat_v2/sharecontactspopup.h"
#include "chat_v2/stickerswidget.h"

#include "emoticoncontroller.h"
#include "giphystickersmanager.h"
#include "settings/settings.h"
#include "stickerscontroller.h"
#include "widgets/popupwindow.h"
#include "widgets/widgetutils.h"

#include <QTextCursor>

ComposerPickers::ComposerPickers(ChatBottomWidget* inputBar, EmoticonController* emoticons,
                                 StickersController* stickers, GiphyStickersManager* gifs, Settings* settings,
                                 QWidget* page)
    : QObject(page)
    , m_inputBar(inputBar)
    , m_emoticons(emoticons)
    , m_stickers(stickers)
    , m_gifs(gifs)
    , m_settings(settings)
{
}

QWidget* ComposerPickers::page() const
{
    // The cast relies on the constructor, which accepts only a QWidget as parent; giving this
    // object another kind of parent later would break it.
    return static_cast<QWidget*>(parent());
}

PopupWindow* ComposerPickers::createPopup(QPointer<PopupWindow>& popup, QWidget* picker)
{
    popup = new PopupWindow(page());
    // Closing deletes the window and thereby clears the caller's QPointer.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setWindowFlags(popup->windowFlags() | Qt::WindowDoesNotAcceptFocus);
    popup->titleBar()->hide();
    popup->setArrowPosition(PopupWindow::ArrowBottom);
    WidgetUtils::setBackgroundColor(popup, QColor(QStringLiteral("#272930")));
    popup->setCentralWidget(picker);
    return popup;
}

void ComposerPickers::showPopup(QPointer<PopupWindow>& popup, QWidget* picker, const QRect& globalRect)
{
    createPopup(popup, picker);
    // Typing goes on in the input while the picker is open.
    popup->setFocusPolicy(Qt::NoFocus);
    popup->setFocusWidget(m_inputBar);
    popup->setOpenerRect(globalRect);
    showAligned(popup, globalRect);
}

// The emoticon window stays open after a choice, since insertEmoticon() does not close it, unlike
// takeSticker().
void ComposerPickers::showEmoticons(const QRect& globalRect)
{
    auto* picker = new EmoticonWidget(m_emoticons, page());
    connect(picker, &EmoticonWidget::emoticonSelected, this, &ComposerPickers::emoticonSelected);
    showPopup(m_emoticonPopup, picker, globalRect);
}

void ComposerPickers::showStickers(const QRect& globalRect)
{
    auto* picker = new StickersWidget(m_stickers, page());
    connect(picker, &StickersWidget::stickerSelected, this, &ComposerPickers::stickerSelected);
    showPopup(m_stickerPopup, picker, globalRect);
}

void ComposerPickers::showGifs(const QRect& globalRect)
{
    auto* picker = new GiphyWidget(m_gifs, page());
    connect(picker, &GiphyWidget::giphySelected, this, &ComposerPickers::giphySelected);
    PopupWindow* popup = createPopup(m_gifPopup, picker);
    // Typing goes to the GIF search field.
    popup->setFocusProxy(picker);
    showAligned(popup, globalRect);
    popup->setFocus(Qt::OtherFocusReason);
}

SendVoiceMessagePopup* ComposerPickers::createRecorder(const QRect& globalRect)
{
    auto* recorder = new SendVoiceMessagePopup(page());
    recorder->setWindowFlags(recorder->windowFlags() | Qt::WindowDoesNotAcceptFocus);
    recorder->setAttribute(Qt::WA_DeleteOnClose);
    recorder->setFocusWidget(m_inputBar);
    recorder->setOpenerRect(globalRect);
    // The factory is called once per recorder, so each one gets its own call's source.
    if (m_pcmSourceFactory)
        recorder->setPcmSource(m_pcmSourceFactory());
    m_voiceMessagePopup = recorder;
    return recorder;
}

void ComposerPickers::showContactSharing(const QString& jid, const QRect& globalRect)
{
    auto* popup = new ShareContactsPopup(jid, page());
    popup->setWindowFlags(popup->windowFlags() | Qt::WindowDoesNotAcceptFocus);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    m_shareContactsPopup = popup;
    showAligned(popup, globalRect);
    // The keys go to its search field, so a keyboard alone can find and tick contacts.
    popup->setFocus(Qt::OtherFocusReason);
}

void ComposerPickers::showAligned(PopupWindow* popup, const QRect& globalRect) const
{
    if (!popup || !m_inputBar)
        return;
    const int left = m_inputBar->mapToGlobal(QPoint(0, 0)).x();
    const int right = left + m_inputBar->width();
    const int width = popup->sizeHint().width();
    QRect anchor = globalRect;
    int arrowOffset = -1;
    // The balloon is moved when it does not fit between the bar's edge and the button, and the
    // arrow offset is the button's centre measured from the moved anchor. With a bar from 100 to
    // 700 and a balloon 300 wide, a 40 wide button at 150 gives anchor 100 and offset 70; one at
    // 660 gives anchor 400 and offset 280. If neither side has room, the left edge wins. Otherwise
    // the anchor stays and the offset is -1.
    if (globalRect.right() - left < width) {
        anchor.moveLeft(left);
        arrowOffset = globalRect.left() - left + globalRect.width() / 2;
    } else if (right - globalRect.left() < width) {
        anchor.translate(right - width - globalRect.left(), 0);
        arrowOffset = width + globalRect.left() + globalRect.width() / 2 - right;
    }
    popup->showAt(anchor, arrowOffset);
}

void ComposerPickers::closeAll()
{
    // The list holds copies of the QPointers; they turn null with their window too, so the check
    // holds even if closing one window deletes another.
    for (const QPointer<PopupWindow>& popup :
         {m_emoticonPopup, m_stickerPopup, m_gifPopup, m_voiceMessagePopup, m_shareContactsPopup}) {
        if (popup)
            popup->close();
    }
}

void ComposerPickers::deleteRecorder()
{
    // The deletion is immediate, whereas close() with WA_DeleteOnClose would leave it to the event
    // loop. With no recorder open this deletes null, which does nothing.
    delete m_voiceMessagePopup;
}

bool ComposerPickers::insertEmoticon(const QString& id)
{
    if (!m_emoticons || !m_inputBar)
        return false;
    const EmoticonInfo info = m_emoticons->emoticon(id);
    if (info.key.isEmpty() || info.category == EmoticonV2::Category::Invalid)
        return false;
    // The cursor edits its document directly, and insertText() replaces a selection if there is
    // one.
    QTextCursor cursor = m_inputBar->textCursor();
    cursor.insertText(info.key);

    QStringList recents = m_emoticons->emoticonsOfCategory(EmoticonV2::Category::Recent);
    // Picking c from a, b, c gives c, a, b; removing first keeps the emoticon from being listed
    // twice.
    recents.removeAll(id);
    recents.prepend(id);
    // The whole list is replaced: writing it over the old one would keep a stale tail when the
    // key stood in it more than once.
    m_emoticons->replaceCategoryEmoticons(EmoticonV2::Category::Recent, recents);
    if (m_settings)
        m_settings->setEmoticonsRecents(recents);
    return true;
}

bool ComposerPickers::takeSticker(const Sticker& sticker)
{
    // Negative ids are refused before anything changes, so the picker stays open and the recents
    // stay as they were.
    if (!m_stickers || sticker.categoryId < 0 || sticker.stickerId < 0)
        return false;
    if (m_stickerPopup)
        m_stickerPopup->close();
    m_stickers->addRecentSticker(sticker);
    // The ids are read back after the sticker was added, so the settings get the controller's own
    // resulting list.
    if (m_settings)
        m_settings->setStickersRecents(m_stickers->recentStickerIds());
    return true;
}

GiphySticker ComposerPickers::takeGif(const QUrl& originalUrl)
{
    if (m_gifPopup)
        m_gifPopup->hide();
    if (!m_gifs)
        return GiphySticker();
    // The choice is recorded even if the lookup below finds no GIF for the URL.
    m_gifs->setSelectedSticker(originalUrl);
    return m_gifs->stickerForUrl(originalUrl);
}
