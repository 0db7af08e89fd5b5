/*
 * Extends QListView with paging buttons and private slots that lay out the items and keep the
 * buttons and scrolling up to date. Its overrides hook into resizing, the wheel and row changes. A
 * participant menu request leaves as a signal carrying the position, the jid and the item's
 * rectangle.
 */
#pragma once

#include <QListView>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>

class Button;

// The strip of participant tiles of a group call: fixed-size tiles centred in the view,
// paged sideways with two arrow buttons.
class CallAreaView : public QListView
{
    Q_OBJECT

public:
    explicit CallAreaView(QWidget* parent = nullptr);

    Button* leftScrollButton() const { return m_leftScrollButton; }
    Button* rightScrollButton() const { return m_rightScrollButton; }

signals:
    void showParticipantsMenu(QPoint globalPos, QString jid, QRect itemRect);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    // Qt calls this before the rows go, so the model still counts them here.
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private slots:
    void layoutItems();
    void updateScrollButtonsGeometry();
    void updateScrolls();

private:
    Button* scrollButton(const QString& icon, const QString& name, int direction);
    void participantsMenuRequested(const QPoint& globalPos, const QString& jid);

    Button* m_leftScrollButton;
    Button* m_rightScrollButton;
    QTimer m_layoutTimer;
};
