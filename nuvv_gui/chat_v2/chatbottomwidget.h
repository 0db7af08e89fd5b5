#pragma once

#include <QRect>
#include <QTextCursor>
#include <QWidget>

#include <functional>

class Button;
class EmoticonAnimationDriver;
class PopupWindow;
class RoundedRectWidget;
class SyntaxHighlighter;
class TextEdit;
class QLayout;

// The composer at the foot of a conversation: picker and attachment buttons above a rounded
// frame with the text input and Send. It sends nothing itself; it reports clicks, with the
// clicked button's screen rectangle for anchoring pop-ups, and answers them with a notice
// while offline.
class ChatBottomWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ChatBottomWidget(QWidget* parent);

    // The message as it will be sent: pictures as their catalogue keys; empty when there is
    // nothing but blanks.
    QString text() const;
    QString toHtml() const;
    bool isEmpty() const;
    void clear();
    void setText(const QString& text);
    QTextCursor textCursor() const;
    void setPlaceholderText(const QString& text);
    void setSelectionMode(bool selecting);
    void setOnline(bool online);

    TextEdit* textEdit() const;
    PopupWindow* offlineNotice() const;

signals:
    void shareEmoticonClicked(QRect globalRect);
    void shareStickerClicked(QRect globalRect);
    void shareGifyClicked(QRect globalRect);
    void shareContactClicked(QRect globalRect);
    void sendVoiceMessageClicked(QRect globalRect);
    void sendFilesClicked();
    void sendMessageClicked();
    void editMessageRequested();
    void textChanged();
    void cancelClicked();
    void deleteClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Button* addIconButton(QLayout* row, const char* objectName, const QString& icon, const QSize& iconSize,
                          const std::function<void(const QRect&)>& emitClicked);
    void createOfflineNotice();
    // The first highlighter loads the emoticon catalogue: a bar not yet seen (that of the
    // main window made while the login window shows) does without until it shows.
    void ensureHighlighter();
    // Emits while online; offline, points the notice at the button instead.
    void onIconButtonClicked(Button* button, const std::function<void(const QRect&)>& emitClicked);
    void onSendClicked();
    void onChatFontChanged(const QFont& font);

    Button* m_emoticonsButton = nullptr;
    Button* m_stickersButton = nullptr;
    Button* m_gifButton = nullptr;
    Button* m_contactButton = nullptr;
    Button* m_fileButton = nullptr;
    Button* m_voiceButton = nullptr;
    Button* m_cancelButton = nullptr;
    Button* m_deleteSelectedButton = nullptr;
    Button* m_sendButton = nullptr;
    RoundedRectWidget* m_inputFrame = nullptr;
    TextEdit* m_textEdit = nullptr;
    PopupWindow* m_offlineNotice = nullptr;
    EmoticonAnimationDriver* m_driver = nullptr;
    SyntaxHighlighter* m_highlighter = nullptr;
};
