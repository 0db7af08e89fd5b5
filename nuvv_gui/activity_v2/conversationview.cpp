/*
 * Shows sections and their rows as a flat list that stays expanded, with a placeholder while there
 * are no top-level rows. Mouse events reach the delegate, whose signals come back here to set the
 * cursor or be passed on to the owner. Insertions, resets, resizes and scrolling each schedule one
 * deferred check that asks the model for more rows once the end is in sight. The last mouse move
 * is kept and replayed whenever rows may have shifted under a resting pointer. The view also
 * remembers the id of a removed current row, to make it current again if it returns.
 */
#include "conversationview.h"

#include "activity_v2/conversationitemdelegate.h"
#include "factory.h"
#include "models/abstractconversationmodel.h"
#include "talk/jid.h"
#include "talk/phoneinfo.h"
#include "util/phonenumber.h"
#include "widgets/widgetutils.h"

#include <QDebug>
#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

ConversationView* ConversationView::createPickerList(int partMask, QAbstractItemModel* model, QWidget* parent)
{
    auto* view = new ConversationView(parent);
    view->setAvatarCursorEnabled(false);
    view->viewport()->setAutoFillBackground(false);
    WidgetUtils::setBackgroundColor(view->viewport(), Qt::transparent);
    // The delegate is created without a parent, so setItemDelegate() makes the view its owner.
    auto* delegate = new ConversationItemDelegate;
    delegate->partMask = partMask;
    view->setItemDelegate(delegate);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setModel(model);
    return view;
}

ConversationView::ConversationView(QWidget* parent)
    : QTreeView(parent)
    , m_emptyList(new QWidget(this))
    , m_emptyListPicture(new QLabel(m_emptyList))
    , m_emptyListText(new QLabel(m_emptyList))
    , m_lastMouseMove(QEvent::MouseMove, QPointF(0, 0), Qt::NoButton, Qt::NoButton, Qt::NoModifier)
{
    auto* layout = new QVBoxLayout(m_emptyList);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addStretch(1);
    layout->addWidget(m_emptyListPicture, 0, Qt::AlignHCenter);
    layout->addWidget(m_emptyListText, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    // Without tracking, moves arrive only while a button is held, and hovering over avatars and
    // links would go unnoticed.
    setMouseTracking(true);
    setIndentation(0);
    setHeaderHidden(true);
    setAutoExpandDelay(0);
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Plain);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Stops the user from collapsing a section; expandSections() can still open them from code.
    setItemsExpandable(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(this, &QWidget::customContextMenuRequested, this, &ConversationView::showContextMenu);
}

ConversationView::~ConversationView()
{
    // Pays back the hold taken in setModel(), so that the model's holds and releases stay balanced
    // when the view goes first.
    if (m_pagedModel)
        m_pagedModel->releasePaging();
}

void ConversationView::setModel(QAbstractItemModel* model)
{
    // The old model is released before the new one is held, so setting the same model again still
    // leaves one hold. A model of another type gives a null pointer and is used without paging
    // calls.
    if (m_pagedModel)
        m_pagedModel->releasePaging();
    m_pagedModel = qobject_cast<AbstractConversationModel*>(model);
    if (m_pagedModel)
        m_pagedModel->holdPaging();
    // The base class resets the view from here, which schedules a first fetch, so m_pagedModel has
    // to be up to date by now.
    QTreeView::setModel(model);
}

void ConversationView::setItemDelegate(ConversationItemDelegate* delegate)
{
    QAbstractItemDelegate* previous = itemDelegate();
    // The delegate's check box signal is not forwarded; an owner that needs it connects to
    // conversationDelegate().
    connect(delegate, &ConversationItemDelegate::avatarEntered, this, &ConversationView::avatarEntered);
    connect(delegate, &ConversationItemDelegate::avatarExited, this, &ConversationView::avatarExited);
    connect(delegate, &ConversationItemDelegate::avatarClicked, this, &ConversationView::avatarClicked);
    connect(delegate, &ConversationItemDelegate::linkHovered, this, &ConversationView::linkHovered);
    connect(delegate, &ConversationItemDelegate::linkClicked, this, &ConversationView::linkClicked);
    connect(delegate, &ConversationItemDelegate::itemClicked, this, &ConversationView::itemClicked);
    connect(delegate, &ConversationItemDelegate::closeButtonClicked, this,
            &ConversationView::birthdayCloseButtonClicked);
    // A delegate that already has a parent keeps it.
    if (!delegate->parent())
        delegate->setParent(this);
    QTreeView::setItemDelegate(delegate);
    // Qt views do not own their delegates, so the replaced one is deleted here, on the first call
    // the default one made by Qt. Callers must not hold on to a delegate after setting another.
    if (previous != delegate)
        delete previous;
}

ConversationItemDelegate* ConversationView::conversationDelegate() const
{
    return qobject_cast<ConversationItemDelegate*>(itemDelegate());
}

void ConversationView::setEmptyListPixmap(const QPixmap& pixmap)
{
    WidgetUtils::setLabelPixmap(m_emptyListPicture, pixmap);
}

void ConversationView::setEmptyListText(const QString& text)
{
    m_emptyListText->setText(text);
}

void ConversationView::setEmptyListTextColor(const QColor& color)
{
    WidgetUtils::setForegroundColor(m_emptyListText, color);
}

void ConversationView::setEmptyListFont(const QFont& font)
{
    m_emptyListText->setFont(font);
}

void ConversationView::setAvatarCursorEnabled(bool enabled)
{
    m_avatarCursorEnabled = enabled;
}

bool ConversationView::isEmptyListShown() const
{
    return !m_emptyList->isHidden();
}

QString ConversationView::emptyListText() const
{
    return m_emptyListText->text();
}

QPixmap ConversationView::emptyListPixmap() const
{
    return m_emptyListPicture->pixmap(Qt::ReturnByValue);
}

void ConversationView::showEmptyList()
{
    m_emptyList->show();
}

// Left empty so that typing letters does not move the current row.
void ConversationView::keyboardSearch(const QString&)
{
}

bool ConversationView::focusFirstRow()
{
    QAbstractItemModel* rows = model();
    if (!rows)
        return false;
    for (int section = 0; section < rows->rowCount(); ++section) {
        const QModelIndex header = rows->index(section, 0);
        // Empty sections are skipped, so the row chosen is the first real entry and not a header.
        // If there is none, focus stays where it was and the result is false.
        if (rows->rowCount(header) > 0) {
            // Focus comes first because a view gaining focus may pick a current row by itself; the
            // call below then has the last word.
            setFocus(Qt::TabFocusReason);
            setCurrentIndex(rows->index(0, 0, header));
            return true;
        }
    }
    return false;
}

void ConversationView::keyPressEvent(QKeyEvent* event)
{
    // Kept for the comparison at the end, after the base class may have moved the current row. Its
    // parent test also excludes section headers from Return.
    const QModelIndex current = currentIndex();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && current.parent().isValid()) {
        // Return opens the current row as a click on it does; a row that carries a button
        // (the search footer) presses it.
        const QWidget* cover = indexWidget(current);
        if (auto* button = cover ? cover->findChild<QAbstractButton*>() : nullptr) {
            button->click();
        } else {
            emit clicked(current);
            emit itemClicked(current);
        }
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
    // The view never scrolls by itself, but a row the keyboard moved to must be seen.
    if (currentIndex().isValid() && currentIndex() != current)
        QTreeView::scrollTo(currentIndex());
}

// Left empty so that a change of the current row from code does not move the list. keyPressEvent()
// calls the base version by name when it wants scrolling.
void ConversationView::scrollTo(const QModelIndex&, ScrollHint)
{
}

void ConversationView::reset()
{
    // The remembered id belongs to the rows before the reset and must not pick a row among the new
    // ones.
    m_removedCurrentId.clear();
    QTreeView::reset();
    if (model()) {
        // An empty model gives a last row of -1, and the loop does nothing.
        expandSections(0, model()->rowCount(rootIndex()) - 1);
        // Rows already there when the model is set must not hide under the placeholder.
        if (model()->rowCount(rootIndex()) > 0)
            m_emptyList->hide();
    }
    verticalScrollBar()->setValue(0);
    scheduleFetchMore();
}

void ConversationView::doItemsLayout()
{
    QTreeView::doItemsLayout();
    // New positions can bring another row under a pointer that has not moved.
    replayLastMouseMove();
}

void ConversationView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    m_emptyList->setGeometry(rect());
    // A taller view may now reach the end of the loaded rows without any scrolling.
    scheduleFetchMore();
}

bool ConversationView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::MouseMove)
        m_lastMouseMove = *static_cast<QMouseEvent*>(event);
    return QTreeView::viewportEvent(event);
}

void ConversationView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    // The base class has to know the new rows before sections among them can be expanded.
    QTreeView::rowsInserted(parent, start, end);
    m_emptyList->hide();
    if (parent == rootIndex())
        expandSections(start, end);
    // A row that moves may arrive as a removal followed by an insertion. If the single row
    // inserted carries the remembered id, it becomes current again, so the selection follows a
    // conversation to its new place.
    if (parent.isValid() && start == end && !m_removedCurrentId.isEmpty()) {
        const QModelIndex inserted = model()->index(start, 0, parent);
        if (inserted.data(AbstractConversationModel::IdRole).toString() == m_removedCurrentId) {
            m_removedCurrentId.clear();
            setCurrentIndex(inserted);
        }
    }
    scheduleFetchMore();
}

void ConversationView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // This runs before the base class, which moves the current row away from the one being
    // removed, and while the row's id can still be read.
    if (parent.isValid() && start == end && selectionModel()) {
        const QModelIndex removed = model()->index(start, 0, parent);
        if (removed == selectionModel()->currentIndex())
            m_removedCurrentId = removed.data(AbstractConversationModel::IdRole).toString();
    }
    // The count still includes the rows about to go. With three sections, removing 0 to 2 gives 2
    // + 1 >= 3, so the list will be empty and the placeholder appears.
    if (parent == rootIndex() && start == 0 && end + 1 >= model()->rowCount(parent))
        m_emptyList->show();
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
}

void ConversationView::verticalScrollbarValueChanged(int value)
{
    QTreeView::verticalScrollbarValueChanged(value);
    replayLastMouseMove();
    scheduleFetchMore();
}

void ConversationView::expandSections(int first, int last)
{
    for (int row = first; row <= last; ++row)
        setExpanded(model()->index(row, 0, rootIndex()), true);
}

void ConversationView::scheduleFetchMore()
{
    // The flag merges a burst of changes into one check, and the zero timer delays it until
    // control is back in the event loop, outside the model's own signal.
    if (m_fetchScheduled || !model())
        return;
    m_fetchScheduled = true;
    QTimer::singleShot(0, this, &ConversationView::fetchMoreAtEnd);
}

void ConversationView::fetchMoreAtEnd()
{
    // Cleared before the early returns and before fetching, so that rows inserted by the fetch can
    // schedule the next check.
    m_fetchScheduled = false;
    if (!model() || !isVisible())
        return;
    // The layout may still be pending; the scroll range must be the current one.
    executeDelayedItemsLayout();
    QScrollBar* bar = verticalScrollBar();
    // A list too short to scroll has value and maximum both 0 and counts as being at its end. It
    // therefore keeps loading, one batch per check, until it fills the view or the model has no
    // more.
    if (bar->value() != bar->maximum() || !model()->canFetchMore(rootIndex()))
        return;
    if (m_pagedModel)
        m_pagedModel->requestMore(rootIndex());
    else
        model()->fetchMore(rootIndex());
}

void ConversationView::replayLastMouseMove()
{
    if (!model() || !itemDelegate())
        return;
    const QModelIndex index = indexAt(m_lastMouseMove.pos());
    if (!index.isValid())
        return;
    QStyleOptionViewItem option = viewOptions();
    option.rect = visualRect(index);
    if (index == currentIndex())
        option.state |= QStyle::State_HasFocus;
    // A copy goes straight to the delegate instead of through the viewport, with the option built
    // here as the view would build it for that row.
    QMouseEvent event(m_lastMouseMove);
    itemDelegate()->editorEvent(&event, model(), option, index);
}

void ConversationView::avatarEntered(const QModelIndex& index)
{
    if (!m_avatarCursorEnabled) {
        unsetCursor();
        return;
    }
    const QString id = index.data(AbstractConversationModel::IdRole).toString();
    // The hand cursor is for single users, so conferences are excluded. A telephone number gets it
    // only if the phone info found for the normalized number carries a user JID; without a factory
    // it does not.
    bool serviceUser = talk::isUserJid(id) && !talk::isConferenceJid(id);
    if (talk::isPhoneNumberJid(id)) {
        const Factory* factory = Factory::instance();
        const QString number = PhoneNumber::normalized(talk::jidNode(id));
        serviceUser = factory && talk::isUserJid(factory->phoneInfoForNumber(number).id());
    }
    if (serviceUser)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void ConversationView::avatarExited(const QModelIndex&)
{
    unsetCursor();
}

void ConversationView::linkHovered(const QModelIndex& index, const QString& link)
{
    qDebug() << "Link hovered" << index << link;
    // An empty link is the delegate's way of saying that the pointer has left it.
    if (link.isEmpty())
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor);
}

void ConversationView::linkClicked(const QModelIndex& index, const QString& link)
{
    qDebug() << "Link clicked" << index << link;
}

void ConversationView::showContextMenu(const QPoint& pos)
{
    // The position is relative to the viewport, which is why the viewport also converts it to
    // global coordinates. A click on empty space opens no menu.
    const QModelIndex index = indexAt(pos);
    if (index.isValid())
        emit contextMenuRequested(viewport()->mapToGlobal(pos), index);
}
