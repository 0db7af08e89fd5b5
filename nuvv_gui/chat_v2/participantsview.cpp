#include "participantsview.h"

#include "participantsviewitemdelegate.h"

#include "util/fonts.h"
#include "widgets/applicationstyle.h"
#include "widgets/colorschemeevent.h"
#include "widgets/widgetutils.h"

#include <QKeyEvent>
#include <QScrollBar>

ParticipantsView::ParticipantsView(QWidget* parent)
    : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Plain);
    setFont(Fonts::normal8());
    // Reached by Tab for the keyboard; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // The chips wrap, so there is never anything to scroll sideways; a bar kept for it would
    // count in the height the list asks for.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegate(new ParticipantsViewItemDelegate(this));
}

QSize ParticipantsView::minimumSizeHint() const
{
    QSize hint = QListView::minimumSizeHint();
    if (!model())
        return hint;
    const int rows = model()->rowCount(rootIndex());
    if (rows == 0)
        return hint;
    const QRect first = visualRect(model()->index(0, 0, rootIndex()));
    const QRect last = visualRect(model()->index(rows - 1, 0, rootIndex()));
    hint.setHeight(first.height() * (last.top() == first.top() ? 1 : 2));
    return hint;
}

QSize ParticipantsView::viewportSizeHint() const
{
    QSize hint = QListView::viewportSizeHint();
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    if (rows == 0)
        return hint;
    // Under the last line as much room as above the first, in content coordinates.
    const QRect first = visualRect(model()->index(0, 0, rootIndex()));
    const QRect last = visualRect(model()->index(rows - 1, 0, rootIndex()));
    hint.setHeight(last.bottom() + 1 + first.top() + 2 * verticalOffset());
    return hint;
}

void ParticipantsView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QListView::rowsInserted(parent, start, end);
    // The participants sit under one section item; the chips show that item's children.
    if (parent != rootIndex())
        setRootIndex(parent);
}

void ParticipantsView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        emit clicked(currentIndex());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

bool ParticipantsView::event(QEvent* event)
{
    if (event->type() == QEvent::Polish || event->type() == ColorSchemeEvent::EventType)
        applyColorScheme();
    return QListView::event(event);
}

void ParticipantsView::applyColorScheme()
{
    auto* appStyle = qobject_cast<ApplicationStyle*>(style());
    if (!appStyle)
        return;
    const ApplicationStyle::ColorScheme scheme = appStyle->colorScheme();
    verticalScrollBar()->setProperty("nuvv_dark_theme", scheme == ApplicationStyle::Onyx);
    QWidget* owner = parentWidget() ? parentWidget() : this;
    const QColor background = ApplicationStyle::colorSchemeColor(scheme, owner->backgroundRole());
    WidgetUtils::setBackgroundColor(this, background);
    WidgetUtils::setBackgroundColor(viewport(), background);
    WidgetUtils::setHighlightColor(this, ApplicationStyle::colorSchemeColor(scheme, QPalette::Highlight));
    const QColor foreground = ApplicationStyle::colorSchemeColor(scheme, owner->foregroundRole());
    WidgetUtils::setForegroundColor(this, foreground);
    WidgetUtils::setTextColor(this, foreground);
}
