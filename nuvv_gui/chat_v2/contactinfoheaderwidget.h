#pragma once

#include <QWidget>

class AvatarWidget;
class Button;
class ChatSearchMessagesWidget;
class EditableLabel;
class ElidedLabel;
class ParticipantsView;
class QLabel;

namespace Backend {
class Feather;
}

// The header of the open conversation: avatar, level badge, favourite star, editable title,
// subtitle and follow-up toggle; a group's participant chips; the action bar; and the
// find bar, which takes the action bar's place while searching. It only reports clicks.
class ContactInfoHeaderWidget : public QWidget
{
    Q_OBJECT

public:
    // Bits of the visibility and enabling masks.
    enum Element {
        VideoCall = 0x001,
        AudioCall = 0x002,
        AddPeople = 0x004,
        GoPrivate = 0x008,
        Followup = 0x010,
        Favorite = 0x020,
        JoinCall = 0x040,
        AudioCallMenu = 0x080,
        Options = 0x100,
        Expand = 0x200,
    };

    explicit ContactInfoHeaderWidget(QWidget* parent = nullptr);

    ParticipantsView* participantsView() const;
    ChatSearchMessagesWidget* searchWidget() const;

    void setAvatar(const QPixmap& pixmap);
    void setAvatarClickable(bool clickable);
    void setFeather(const Backend::Feather& feather);
    void setFavorite(bool favorite);
    void setFollowup(bool followup);

    void setTitle(const QString& title);
    void setTitlePlaceholder(const QString& placeholder);
    QString titlePlaceholder() const;
    void setTitleReadOnly(bool readOnly);

    void setSubtitle(const QString& subtitle);
    QString subtitle() const;
    QFont subtitleFont() const;
    void setSubtitleFont(const QFont& font);
    void setSubtitleVisible(bool visible);

    void setVisibleElements(int mask);
    void setElementsEnabled(int mask, bool enabled);
    void setSearchVisible(bool visible);

signals:
    void audioCallClicked(QRect globalRect);
    void audioCallMenuClicked(QRect globalRect);
    void videoCallClicked();
    void joinCallClicked();
    void avatarClicked();
    void addPeopleClicked(QRect globalRect);
    void menuClicked(QRect globalRect);
    void followupToggled(bool toggled);
    void favoriteToggled(bool toggled);
    void titleEditingFinished(QString text);
    void goPrivateClicked();

protected:
    bool event(QEvent* event) override;

private:
    QList<QPair<int, Button*>> elementButtons() const;
    QRect globalRectBelow(QWidget* widget, int offset) const;
    void applyHighlight();
    void applyColorScheme();
    void setParticipantsShown(bool shown);
    void openSearch();
    void closeSearch();

    QWidget* m_topRow;
    AvatarWidget* m_avatar;
    EditableLabel* m_title;
    ElidedLabel* m_subtitle;
    Button* m_followupButton;
    Button* m_favoriteButton;
    QLabel* m_featherLabel;
    ParticipantsView* m_participantsView;
    QWidget* m_separator;
    QWidget* m_actionBar;
    ChatSearchMessagesWidget* m_searchWidget;
    Button* m_videoButton;
    Button* m_audioButton;
    Button* m_addPeopleButton;
    Button* m_goPrivateButton;
    Button* m_menuButton;
    Button* m_joinCallButton;
    Button* m_expandButton;
    int m_visibleElements = 0;
};
