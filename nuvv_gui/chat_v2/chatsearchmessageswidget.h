#pragma once

#include <QWidget>

class Button;
class SearchLineEdit;

// The find-in-conversation bar: a search field, previous and next match buttons and a
// close button. It only reports; the conversation page runs the search.
class ChatSearchMessagesWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ChatSearchMessagesWidget(QWidget* parent = nullptr);

    SearchLineEdit* lineEdit() const;

signals:
    void closeClicked();
    void scrollToPreviousClicked();
    void scrollToNextClicked();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyColorScheme();

    SearchLineEdit* m_lineEdit;
    Button* m_previousButton;
    Button* m_nextButton;
    Button* m_closeButton;
};
