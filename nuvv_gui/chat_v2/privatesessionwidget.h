/*
 * Declares a bar that reports the user's answer through two signals and leaves acting on it to the
 * owner.
 */
#pragma once

#include <QWidget>

class Button;
class ElidedLabel;

// The private-session invitation bar: the go-private icon, a text, "Accept" and "Cancel".
class PrivateSessionWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PrivateSessionWidget(QWidget* parent = nullptr);

    void setText(const QString& text);
    void setAcceptVisible(bool visible);
    void setCancelVisible(bool visible);
    void setCancelText(const QString& text);
    // Applies to both buttons at once; visibility is set for each separately.
    void setButtonsEnabled(bool enabled);
    bool acceptHasFocus() const;

signals:
    void acceptClicked();
    void cancelClicked();

private:
    ElidedLabel* m_textLabel;
    Button* m_acceptButton;
    Button* m_cancelButton;
};
