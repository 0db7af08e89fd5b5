/*
 * Configures the table and acts on what the delegate reports. A hovered link changes the cursor, a
 * clicked one becomes a call request, an add request or an opened URL, and a right click is
 * forwarded to the viewer open on that cell. When fitting to contents, the size hint follows the
 * total row height and is announced again whenever rows arrive.
 */
#include "profiletableview.h"

#include "abstractprofilemodel.h"
#include "profileitemdelegate.h"
#include "textmarkup/syntaxhighlighter.h"
#include "util/desktoplinks.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QTextEdit>
#include <QUrl>

ProfileTableView::ProfileTableView(bool highlightLinks, QWidget* parent)
    : QTableView(parent)
    , m_delegate(new ProfileItemDelegate(this))
{
    // Without tracking, mouse moves arrive only while a button is held, and links would not react
    // to hovering.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Plain);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setIconSize(QSize(16, 16));
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    // This includes changes of the current index, so setCurrentIndex() alone opens the viewer or
    // editor of an editable cell in a visible table.
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    horizontalHeader()->hide();
    // Zero width rather than hidden: the header still sizes the rows, and its length is what
    // minimumSizeHint() returns as the fitted height.
    verticalHeader()->setFixedWidth(0);
    verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    if (highlightLinks) {
        // Attached to the delegate's document, so it covers painted cells; the viewers opened on
        // cells have documents of their own.
        new SyntaxHighlighter(SyntaxHighlighter::HighlightLinks | SyntaxHighlighter::HighlightPhoneNumbers,
                              m_delegate->document(), nullptr);
    }
    connect(m_delegate, &ProfileItemDelegate::linkHovered, this, &ProfileTableView::onLinkHovered);
    connect(m_delegate, &ProfileItemDelegate::linkClicked, this, &ProfileTableView::onLinkClicked);
    connect(m_delegate, &ProfileItemDelegate::contextMenuRequested, this,
            &ProfileTableView::onContextMenuRequested);
    setItemDelegate(m_delegate);
    resize(minimumSizeHint());
}

void ProfileTableView::setFitToContents(bool fit)
{
    if (fit == m_fitToContents)
        return;
    m_fitToContents = fit;
    updateGeometry();
}

void ProfileTableView::setExtraViewportMargins(const QMargins& margins)
{
    // Only stored here; the margins take effect the next time updateGeometries() runs.
    m_extraViewportMargins = margins;
}

QSize ProfileTableView::minimumSizeHint() const
{
    QSize hint = QAbstractScrollArea::sizeHint();
    if (m_fitToContents)
        hint.setHeight(verticalHeader()->length());
    return hint;
}

QSize ProfileTableView::sizeHint() const
{
    return minimumSizeHint();
}

void ProfileTableView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QTableView::rowsInserted(parent, start, end);
    updateGeometry();
}

void ProfileTableView::updateGeometries()
{
    QTableView::updateGeometries();
    // Has to follow the base class, which sets the viewport margins itself to make room for the
    // headers. Only left and top are used.
    if (!m_extraViewportMargins.isNull())
        setViewportMargins(m_extraViewportMargins.left(), m_extraViewportMargins.top(), 0, 0);
}

bool ProfileTableView::isOpenableScheme(const QString& scheme)
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                     QStringLiteral("mailto")};
    return schemes.contains(scheme.toLower());
}

void ProfileTableView::onLinkHovered(const QModelIndex&, const QString& link)
{
    if (link.isEmpty())
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor);
}

void ProfileTableView::onLinkClicked(const QModelIndex& index, const QString& link)
{
    unsetCursor();
    // Moving the current index off the cell makes the view close a viewer or editor left open
    // there.
    setCurrentIndex(QModelIndex());
    const QUrl url(link);
    // Checked first, so a phone link is a call on any row: tel:12345 emits 12345. An add row's
    // link needs no known scheme, and on other rows a scheme outside the list, such as file, does
    // nothing.
    if (url.scheme() == QLatin1String("tel"))
        emit phoneNumberClicked(url.path());
    else if (index.data(AbstractProfileModel::AddRowRole).toBool())
        emit addNewRowClicked(index);
    else if (isOpenableScheme(url.scheme()))
        DesktopLinks::open(url);
}

void ProfileTableView::onContextMenuRequested(const QModelIndex& index, const QPoint& pos, const QPoint& globalPos)
{
    // The read-only viewer open on that cell, if any: editors are the viewport's children.
    QTextEdit* viewer = nullptr;
    for (QTextEdit* open : viewport()->findChildren<QTextEdit*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (open->isVisible() && visualRect(index).contains(open->geometry().center()))
            viewer = open;
    }
    if (!viewer)
        return;
    // The Keyboard reason matters, because a scroll area ignores a context menu event sent to it
    // directly for another reason. The viewer's custom menu policy then turns the event into its
    // own menu.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, pos, globalPos);
    QCoreApplication::sendEvent(viewer, &event);
}
