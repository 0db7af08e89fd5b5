/*
 * Shows the readers of a seen event in a small frameless window that never takes the focus. The
 * constructor builds model, view and delegate, and setSeenEvent then fills the model and fits the
 * view's height to it. Fixed-size layouts carry that height on to the window, and the resize makes
 * it position itself anew.
 */
#include "chat_v2/seenbypopup.h"

#include "activity_v2/conversationitemdelegate.h"
#include "activity_v2/conversationview.h"
#include "chat_v2/seenbymodel.h"
#include "factory.h"
#include "storage/seenevent.h"
#include "widgets/widgetutils.h"

#include <QLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Further readers are reached by scrolling.
constexpr int maxVisibleReaders = 5;
constexpr int listWidth = 220;
// Avatar, name and time; no section header.
constexpr int delegateParts = ConversationItemDelegate::AvatarPart | ConversationItemDelegate::NamePart
    | ConversationItemDelegate::TimePart;

} // namespace

SeenByPopup::SeenByPopup(QWidget* parent)
    : PopupWindow(parent)
    , m_model(nullptr)
    , m_delegate(nullptr)
    , m_view(nullptr)
    , m_layout(nullptr)
{
    setFocusPolicy(Qt::NoFocus);
    // A tool-tip window that refuses focus leaves the keyboard with the window the user is working
    // in.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                   | Qt::NoDropShadowWindowHint);
    if (layout())
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    setObjectName(QStringLiteral("SeenByPopup"));
    titleBar()->hide();
    WidgetUtils::setBackgroundColor(this, QColor(QStringLiteral("#31353F")));

    // Without a factory the model is built with null services.
    Factory* factory = Factory::instance();
    m_model = new SeenByModel(factory ? factory->talk() : nullptr, factory ? factory->accountsController() : nullptr,
                              this);

    m_view = new ConversationView(this);
    m_view->viewport()->setAutoFillBackground(false);
    WidgetUtils::setBackgroundColor(m_view->viewport(), Qt::transparent);
    m_view->verticalScrollBar()->setProperty("nuvv_dark_theme", true);

    m_delegate = new ConversationItemDelegate(this);
    m_delegate->partMask = delegateParts;
    m_delegate->borderColor = Qt::transparent;
    m_view->setItemDelegate(m_delegate);
    m_view->setMouseTracking(false);
    m_view->setModel(m_model);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFixedWidth(listWidth);

    auto* central = new QWidget;
    m_layout = new QVBoxLayout(central);
    m_layout->setSizeConstraint(QLayout::SetFixedSize);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_view);
    setCentralWidget(central);

    // An empty event gives the view its first height. This must stay last, as it uses the model,
    // the delegate, the view and the layout.
    setSeenEvent(EventStorage::SeenEvent());
}

void SeenByPopup::setSeenEvent(const EventStorage::SeenEvent& event)
{
    m_model->setSeenEvent(event);
    const int readers = m_model->readerCount();
    const int headers = m_model->rowCount();
    // With 8 readers under one header the height is one header plus 5 rows; with 2 readers, one
    // header plus 2 rows; with none, 0, because the header is missing too.
    m_view->setFixedHeight(headers * m_delegate->sectionHeaderHeight()
                           + m_delegate->rowHeight * std::min(readers, maxVisibleReaders));
    // Applies the new height at once instead of waiting for the event loop to handle the layout
    // request.
    m_layout->activate();
}

void SeenByPopup::leaveEvent(QEvent* event)
{
    PopupWindow::leaveEvent(event);
    close();
}

void SeenByPopup::resizeEvent(QResizeEvent* event)
{
    PopupWindow::resizeEvent(event);
    // The height follows the number of readers, so the place has to be worked out again after each
    // valid resize.
    if (event->size().isValid())
        updatePosition();
}
