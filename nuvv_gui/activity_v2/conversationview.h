#pragma once

#include <QMouseEvent>
#include <QPointer>
#include <QTreeView>

class AbstractConversationModel;
class ConversationItemDelegate;
class QLabel;

// The list widget of every conversation and contact list: a two-level model whose
// top-level rows are section headers, always expanded, painted and hit-tested by a
// ConversationItemDelegate. Shows a placeholder while the list is empty, keeps the
// current row when the model moves it, and keeps hover feedback alive while the content
// moves under a resting mouse.
class ConversationView : public QTreeView
{
    Q_OBJECT

public:
    explicit ConversationView(QWidget* parent = nullptr);
    ~ConversationView() override;

    // A contact picker's list over `model`: the delegate's parts of `partMask` (ConversationItemDelegate::PartId
    // bits), no selection, no background of its own, an arrow over the avatars.
    static ConversationView* createPickerList(int partMask, QAbstractItemModel* model, QWidget* parent);

    // Replaces and deletes the delegate installed so far; the view owns a delegate
    // without parent.
    void setItemDelegate(ConversationItemDelegate* delegate);
    ConversationItemDelegate* conversationDelegate() const;
    // The list models page only at the end of the scroll range, never as rows are laid out.
    void setModel(QAbstractItemModel* model) override;

    void setEmptyListPixmap(const QPixmap& pixmap);
    void setEmptyListText(const QString& text);
    void setEmptyListTextColor(const QColor& color);
    void setEmptyListFont(const QFont& font);
    void setAvatarCursorEnabled(bool enabled);

    // Gives the view the keyboard focus on its first row under a section, for a user who
    // comes to the list by the keyboard; false when it has no such row.
    bool focusFirstRow();

    bool isEmptyListShown() const;
    QString emptyListText() const;
    QPixmap emptyListPixmap() const;

    void keyboardSearch(const QString& search) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void reset() override;
    void doItemsLayout() override;

signals:
    void avatarClicked(const QModelIndex& index);
    void itemClicked(const QModelIndex& index);
    void birthdayCloseButtonClicked(const QModelIndex& index);
    void contextMenuRequested(const QPoint& globalPos, const QModelIndex& index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void verticalScrollbarValueChanged(int value) override;
    void showEmptyList();

private slots:
    void avatarEntered(const QModelIndex& index);
    void avatarExited(const QModelIndex& index);
    void linkHovered(const QModelIndex& index, const QString& link);
    void linkClicked(const QModelIndex& index, const QString& link);

private:
    void replayLastMouseMove();
    void expandSections(int first, int last);
    // The paged models ignore fetchMore while they change, so the view asks afterwards.
    void scheduleFetchMore();
    void fetchMoreAtEnd();
    void showContextMenu(const QPoint& pos);

    QPointer<AbstractConversationModel> m_pagedModel;
    QWidget* m_emptyList;
    QLabel* m_emptyListPicture;
    QLabel* m_emptyListText;
    QString m_removedCurrentId;
    QMouseEvent m_lastMouseMove;
    bool m_avatarCursorEnabled = true;
    bool m_fetchScheduled = false;
};
