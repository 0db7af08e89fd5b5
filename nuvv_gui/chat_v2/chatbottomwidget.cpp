/*
 * Builds the message composer and turns its input into sendable text. Icon clicks run through
 * onIconButtonClicked, Send and the Return key through onSendClicked; both ask the Send button's
 * enabled state, which setOnline sets, whether to emit a signal or show the offline notice. The
 * highlighter is made on the first show and works on the input's document, where emoticons and
 * emoji stand as images with their keys in the character format. text() reads those keys back when
 * the owner collects the message.
 */
#include "chatbottomwidget.h"

#include "factory.h"
#include "settings/settings.h"
#include "textmarkup/emoticonanimationdriver.h"
#include "textmarkup/syntaxhighlighter.h"
#include "util/fonts.h"
#include "util/textsanitizing.h"
#include "widgets/button.h"
#include "widgets/popupwindow.h"
#include "widgets/roundedrectwidget.h"
#include "widgets/textedit.h"
#include "widgets/widgetutils.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

// Q_INIT_RESOURCE must be used outside any namespace, so this function stands apart from the
// helpers below.
static void initChatResources()
{
    Q_INIT_RESOURCE(chat_v2);
}

namespace {

// The input frame may grow between these heights; the maximum also caps the text input's own
// automatic growth.
const int inputFrameMinimumHeight = 36;
const int inputFrameMaximumHeight = 108;
const int inputMaximumLength = 5000;
const int inputFlags = SyntaxHighlighter::HighlightEmoticons | SyntaxHighlighter::HighlightEmoji;

QString resource(const char* name)
{
    return QStringLiteral(":/nuvv_gui/chat_v2/resources/") + QLatin1String(name);
}

// Screen coordinates, because pop-ups are placed on the screen and not inside this widget.
QRect globalRect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// Sharp on every screen, whether or not the application asks for high-resolution pixmaps.
QPixmap drawnIcon(const QString& path, const QSize& size, qreal ratio)
{
    // The pixmap is made in device pixels: 20 by 20 at a ratio of 2 gives 40 by 40. Setting the
    // ratio at the end brings it back to 20 by 20 on screen with the full detail.
    QPixmap pixmap(size * ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QSvgRenderer(path).render(&painter);
    // Painting must end before the pixmap is changed and returned.
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// Both tests are needed: the character marks the place of an embedded object, and the format tells
// that this object is an image.
bool isImageRun(const QTextFragment& fragment)
{
    const QTextCharFormat format = fragment.charFormat();
    return fragment.text().contains(QChar::ObjectReplacementCharacter) && format.isImageFormat();
}

} // namespace

ChatBottomWidget::ChatBottomWidget(QWidget* parent)
    : QWidget(parent)
{
    // Must come before the first icon below is loaded from the resource path.
    initChatResources();
    WidgetUtils::setBackgroundColor(this, QColor("#FFFFFF"));
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(5, 5, 5, 5);
    mainLayout->setSpacing(0);

    auto* buttonsRow = new QHBoxLayout;
    buttonsRow->setSpacing(10);
    buttonsRow->setContentsMargins(5, 5, 5, 5);
    mainLayout->addLayout(buttonsRow);

    const QSize square(20, 20);
    m_emoticonsButton = addIconButton(buttonsRow, "emojisButton", resource("emojis.svg"), square,
                                      [this](const QRect& r) { emit shareEmoticonClicked(r); });
    m_stickersButton = addIconButton(buttonsRow, "stickersButton", resource("stickers.svg"), square,
                                     [this](const QRect& r) { emit shareStickerClicked(r); });
    m_gifButton = addIconButton(buttonsRow, "gifyButton", resource("gify.svg"), QSize(26, 20),
                                [this](const QRect& r) { emit shareGifyClicked(r); });
    m_contactButton = addIconButton(buttonsRow, "shareContactButton", resource("share_contact.svg"), square,
                                    [this](const QRect& r) { emit shareContactClicked(r); });
    // Sending files needs no anchor, so the rectangle is dropped.
    m_fileButton = addIconButton(buttonsRow, "shareFileButton", resource("share_file.svg"), square,
                                 [this](const QRect&) { emit sendFilesClicked(); });
    m_voiceButton = addIconButton(buttonsRow, "voiceMessageButton", resource("microphone.svg"), square,
                                  [this](const QRect& r) { emit sendVoiceMessageClicked(r); });
    buttonsRow->addStretch(10);

    m_cancelButton = new Button(tr("Cancel"), Button::Grey, this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_deleteSelectedButton = new Button(tr("Delete selected"), Button::Grey, this);
    m_deleteSelectedButton->setObjectName(QStringLiteral("deleteSelectedButton"));
    for (Button* button : {m_cancelButton, m_deleteSelectedButton}) {
        // A small font keeps the text inside the icon row's height.
        button->setFont(Fonts::normal8());
        // addIconButton has already fixed the size, so this height is known before any layout
        // runs: 20 + 2 = 22 pixels.
        button->setFixedHeight(m_emoticonsButton->height());
        // Stays hidden until setSelectionMode shows it.
        button->hide();
        buttonsRow->addWidget(button);
    }
    connect(m_cancelButton, &Button::clicked, this, &ChatBottomWidget::cancelClicked);
    connect(m_deleteSelectedButton, &Button::clicked, this, &ChatBottomWidget::deleteClicked);

    m_sendButton = new Button(tr("Send"), Button::Blue, this);
    // Expanding vertically lets Send grow along with the input beside it.
    m_sendButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_sendButton->setMinimumWidth(54);
    connect(m_sendButton, &Button::clicked, this, &ChatBottomWidget::onSendClicked);

    m_inputFrame = new RoundedRectWidget(WidgetUtils::AllCorners, this);
    m_inputFrame->setMinimumHeight(inputFrameMinimumHeight);
    m_inputFrame->setMaximumHeight(inputFrameMaximumHeight);
    m_inputFrame->setRadius(5);
    m_inputFrame->setBorderColor(QColor("#E9E9E9"));
    m_inputFrame->setBorderWidth(1.0);
    WidgetUtils::setBackgroundColor(m_inputFrame, QColor("#F6F6F6"));
    mainLayout->addWidget(m_inputFrame);

    auto* frameLayout = new QHBoxLayout(m_inputFrame);
    frameLayout->setContentsMargins(10, 2, 2, 2);
    auto* pencil = new QLabel(m_inputFrame);
    WidgetUtils::setLabelPixmap(pencil, drawnIcon(resource("pencil_black.svg"), QSize(20, 20), devicePixelRatioF()));
    frameLayout->addWidget(pencil);

    m_textEdit = new TextEdit(m_inputFrame);
    Factory* factory = Factory::instance();
    Settings* settings = factory ? factory->settings() : nullptr;
    // Without settings the input keeps its default font, and no font change is followed further
    // down.
    if (settings)
        m_textEdit->setFont(settings->defaultChatFont());
    m_textEdit->setMaximumAutoHeight(inputFrameMaximumHeight);
    m_textEdit->setBackgroundRole(QPalette::Base);
    // Pasted text loses its formatting, so foreign styles do not get into the message.
    m_textEdit->setAcceptRichText(false);
    m_textEdit->setMaxLength(inputMaximumLength);
    m_textEdit->setAutoResize(true);
    m_textEdit->setFrameStyle(QFrame::NoFrame);
    m_textEdit->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    m_textEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    QTextOption option = m_textEdit->document()->defaultTextOption();
    option.setUseDesignMetrics(true);
    m_textEdit->document()->setDefaultTextOption(option);
    m_textEdit->document()->setDocumentMargin(0);
    // Comes after the font, text option and margin are set, since all of them affect the height
    // the text needs.
    m_textEdit->updateTextEditGeometry();
    // Lets eventFilter see the Up key before the input handles it.
    m_textEdit->installEventFilter(this);
    frameLayout->addWidget(m_textEdit);
    frameLayout->addWidget(m_sendButton);
    // Giving the bar the focus puts the cursor in the input.
    setFocusProxy(m_textEdit);

    // Return takes the same path as the Send button, including the offline check.
    connect(m_textEdit, &TextEdit::returnPressed, this, &ChatBottomWidget::onSendClicked);
    connect(m_textEdit, &TextEdit::textChanged, this, &ChatBottomWidget::textChanged);
    if (settings)
        connect(settings, &Settings::defaultChatFontChanged, this, &ChatBottomWidget::onChatFontChanged);

    createOfflineNotice();
}

void ChatBottomWidget::ensureHighlighter()
{
    // Runs on every show, but the highlighter is created once.
    if (m_highlighter)
        return;
    Factory* factory = Factory::instance();
    m_driver = new EmoticonAnimationDriver(factory ? factory->emoticonController() : nullptr, this);
    // Highlights what the document holds already.
    m_highlighter = new SyntaxHighlighter(inputFlags, m_textEdit->document(), m_driver);
}

Button* ChatBottomWidget::addIconButton(QLayout* row, const char* objectName, const QString& icon,
                                        const QSize& iconSize, const std::function<void(const QRect&)>& emitClicked)
{
    auto* button = new Button(QIcon(icon), Button::Grey, this);
    button->setObjectName(QLatin1String(objectName));
    button->setFlat(true);
    button->setIconSize(iconSize);
    // One spare pixel on each side: a 20 by 20 icon gives a 22 by 22 button, the 26 by 20 one
    // gives 28 by 22.
    button->setFixedSize(iconSize + QSize(2, 2));
    // The keyboard stays in the input: a space typed after a pick must not press the button again.
    button->setFocusPolicy(Qt::NoFocus);
    // The function is captured by copy, because the reference passed in may end with the caller's
    // statement while the button lives on.
    connect(button, &Button::clicked, this, [this, button, emitClicked] { onIconButtonClicked(button, emitClicked); });
    row->addWidget(button);
    return button;
}

void ChatBottomWidget::createOfflineNotice()
{
    m_offlineNotice = new PopupWindow(this);
    if (m_offlineNotice->layout())
        m_offlineNotice->layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The notice must not take the keyboard from the input, neither by its focus policy nor as a
    // window.
    m_offlineNotice->setFocusPolicy(Qt::NoFocus);
    m_offlineNotice->setWindowFlags(m_offlineNotice->windowFlags() | Qt::WindowDoesNotAcceptFocus);
    m_offlineNotice->titleBar()->hide();
    m_offlineNotice->setArrowPosition(PopupWindow::ArrowBottom);
    WidgetUtils::setBackgroundColor(m_offlineNotice, QColor("#272930"));

    auto* central = new QWidget(m_offlineNotice);
    auto* layout = new QVBoxLayout(central);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* label = new QLabel(tr("Messages cannot be sent while offline."), central);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    WidgetUtils::setForegroundColor(label, QColor("#FFFFFF"));
    layout->addWidget(label);
    m_offlineNotice->setCentralWidget(central);
    m_offlineNotice->setFocusWidget(this);
}

void ChatBottomWidget::onIconButtonClicked(Button* button, const std::function<void(const QRect&)>& emitClicked)
{
    const QRect buttonRect = globalRect(button);
    const QRect barRect = globalRect(this);
    // The Send button's enabled flag doubles as the online state; the icon buttons themselves stay
    // enabled so that an offline click still gets an answer.
    if (m_sendButton->isEnabled()) {
        emitClicked(buttonRect);
        return;
    }
    // The anchor spans the whole bar but starts at the button's top, and the second argument is
    // the button's centre measured from the bar's left edge. With the bar at 100 and a 22 wide
    // button at 110 that is 110 + 11 - 100 = 21.
    QRect anchor = barRect;
    anchor.moveTop(buttonRect.top());
    m_offlineNotice->showAt(anchor, buttonRect.left() + buttonRect.width() / 2 - barRect.left());
}

void ChatBottomWidget::onSendClicked()
{
    // A disabled button emits no click, so the offline case arrives here through the Return key.
    if (m_sendButton->isEnabled()) {
        emit sendMessageClicked();
        return;
    }
    m_offlineNotice->showAt(globalRect(m_inputFrame), -1);
}

void ChatBottomWidget::onChatFontChanged(const QFont& font)
{
    m_textEdit->setFont(font);
    // A new font changes the line height, so the input's size is worked out again.
    m_textEdit->updateTextEditGeometry();
}

// Walks the document block by block and fragment by fragment, copying plain text and replacing
// images by their keys. Blocks are joined with newlines before the whole is sanitized.
QString ChatBottomWidget::text() const
{
    QString result;
    const QTextDocument* doc = m_textEdit->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!isImageRun(fragment)) {
                result += fragment.text();
                continue;
            }
            const QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QString emoticon = format.property(SyntaxHighlighter::EmoticonKey).toString();
            const QString emoji = format.property(SyntaxHighlighter::EmojiKey).toString();
            // Neighbouring images with the same format share one fragment, one character each, so
            // the key is added once per character: three equal emoticons give the key three times.
            for (int i = 0; i < fragment.text().size(); ++i) {
                // The emoticon key wins over the emoji key. An emoji is followed by a space, and
                // an image with neither key adds nothing.
                if (!emoticon.isEmpty())
                    result += emoticon;
                else if (!emoji.isEmpty())
                    result += emoji + QLatin1Char(' ');
            }
        }
        result += QLatin1Char('\n');
    }
    // Drops the newline after the last block: two blocks "a" and "b" give "a\nb\n" and then
    // "a\nb". An empty document has one empty block and ends as an empty string.
    result.chop(1);
    bool blank = false;
    const QString sanitized = Util::sanitizeText(result, &blank);
    return blank ? QString() : sanitized;
}

QString ChatBottomWidget::toHtml() const
{
    return m_textEdit->toHtml();
}

// Looks at the document and not at the message: a single space makes this false although text()
// returns nothing for blanks.
bool ChatBottomWidget::isEmpty() const
{
    return m_textEdit->document()->isEmpty();
}

void ChatBottomWidget::clear()
{
    // Clearing does not reset the current format when the cursor is already at the start, so it is
    // reset by hand; otherwise new text could take over the old format.
    m_textEdit->setCurrentCharFormat(QTextCharFormat());
    m_textEdit->clear();
}

void ChatBottomWidget::setText(const QString& text)
{
    m_textEdit->setPlainText(text);
    // setPlainText leaves the cursor at the start, while the user wants to type on after the text.
    m_textEdit->moveCursor(QTextCursor::End);
}

QTextCursor ChatBottomWidget::textCursor() const
{
    return m_textEdit->textCursor();
}

void ChatBottomWidget::setPlaceholderText(const QString& text)
{
    m_textEdit->setPlaceholderText(text);
}

void ChatBottomWidget::setSelectionMode(bool selecting)
{
    // The icon buttons stay visible beside these two.
    m_cancelButton->setVisible(selecting);
    m_deleteSelectedButton->setVisible(selecting);
}

void ChatBottomWidget::setOnline(bool online)
{
    // This flag is the one place where the online state is kept; the click handlers read it from
    // the button.
    m_sendButton->setEnabled(online);
    if (online)
        m_offlineNotice->close();
}

TextEdit* ChatBottomWidget::textEdit() const
{
    return m_textEdit;
}

PopupWindow* ChatBottomWidget::offlineNotice() const
{
    return m_offlineNotice;
}

bool ChatBottomWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The type is checked before the cast to a key event. Up is taken only in an empty input, as
    // in a filled one it has to move the cursor.
    if (watched == m_textEdit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Up && m_textEdit->document()->isEmpty()) {
        event->accept();
        emit editMessageRequested();
        // Returning true keeps the key from the input.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ChatBottomWidget::showEvent(QShowEvent* event)
{
    // Made before the base class handles the show; later shows return at once.
    ensureHighlighter();
    QWidget::showEvent(event);
}

void ChatBottomWidget::hideEvent(QHideEvent* event)
{
    // The notice points at this bar and must not outlast it on the screen.
    m_offlineNotice->close();
    QWidget::hideEvent(event);
}
