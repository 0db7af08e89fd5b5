/*
 * Shows a frameless pop-up beside an anchor rectangle, with a painted frame, a title bar and an
 * arrow towards the anchor. showAt stores the anchor and the wanted arrow offset, updatePosition
 * has placement choose side, position and offset, and paintEvent draws from the result. The
 * arrow's strip is kept free by the main layout's margins, so margins and arrow side have to
 * change together. The keyboard stays with a focus widget elsewhere: the event filter hands keys
 * to it, and a press outside closes the pop-up and is sent on to the window below.
 */
#include "widgets/popupwindow.h"

#include "util/fonts.h"
#include "util/logging.h"
#include "widgets/applicationstyle.h"
#include "widgets/button.h"
#include "widgets/widgetutils.h"
#include "widgets/windowtranslucency.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace {

// Both the length of the arrow and the width of the margin kept free for it.
const int arrowDepth = 8;
const int arrowHalfWidth = 6;
const int framePenWidth = 2;
const qreal frameRadius = 8;
// The least distance of the arrow's middle from either end of its edge. It equals the corner
// radius of 8 plus half the arrow's base, 6, so the base stays off the rounded corners.
const int arrowMinimumInset = 14;

// The start of a span kept inside [low, high - length] (high as a rectangle's right or
// bottom); a span longer than the room starts at low, where a pop-up has its title.
int keepInside(int start, int length, int low, int high)
{
    // With low 0, high 99 and length 40, a start of 80 becomes 59 and a start of -5 becomes 0.
    return qMax(low, qMin(start, high - length));
}

} // namespace

PopupWindow::PopupWindow(QWidget* parent)
    : QFrame(parent)
    , m_titleBar(new QWidget(this))
    , m_titleLabel(new QLabel(m_titleBar))
    , m_closeButton(new Button(QIcon(QStringLiteral(":/nuvv_gui/widgets/resources/close_normal.svg")), m_titleBar))
    , m_centralLayout(new QVBoxLayout)
    , m_mainLayout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("PopupWindow"));
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
    WindowTranslucency::apply(this);
    // Qt delivers keys to an open pop-up even without focus, and eventFilter passes them on.
    setFocusPolicy(Qt::NoFocus);
    WidgetUtils::setBackgroundColor(this, Qt::white);
    // Filtering its own events lets the pop-up take presses and keys before the normal handlers
    // get them.
    installEventFilter(this);

    m_titleLabel->setFont(Fonts::bold10());
    m_titleLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    WidgetUtils::setForegroundColor(m_titleLabel, Qt::black);

    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setFixedSize(16, 16);
    m_closeButton->setIconSize(QSize(16, 16));
    m_closeButton->setFlat(true);
    // An explicit hide outlasts the showing of the parent, so the button appears only after its
    // own show call.
    m_closeButton->hide();
    connect(m_closeButton, &Button::clicked, this, &PopupWindow::close);

    auto* titleLayout = new QHBoxLayout(m_titleBar);
    titleLayout->setContentsMargins(15, 5, 15, 5);
    titleLayout->addWidget(m_titleLabel);
    titleLayout->addWidget(m_closeButton);
    m_titleBar->setFixedHeight(30);

    auto* central = new QWidget(this);
    central->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_centralLayout->setContentsMargins(0, 0, 0, 0);
    m_centralLayout->setSpacing(0);
    central->setLayout(m_centralLayout);

    m_mainLayout->setSpacing(0);
    m_mainLayout->addWidget(m_titleBar);
    m_mainLayout->addWidget(central, 10);
    setArrowMargins(ArrowTop);

    // When another shortcut in reach uses the same key, Qt emits activatedAmbiguously instead of
    // activated, so both signals close the pop-up.
    auto* cancel = new QShortcut(QKeySequence::Cancel, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(cancel, &QShortcut::activated, this, &PopupWindow::close);
    connect(cancel, &QShortcut::activatedAmbiguously, this, &PopupWindow::close);
}

PopupWindow::~PopupWindow()
{
    // Through its focus proxies the pop-up would take the focus away from the widget it lent it
    // to when it goes.
    setFocusProxy(nullptr);
    if (m_centralWidget)
        m_centralWidget->setFocusProxy(nullptr);
}

// The layout reparents the widget into the pop-up. A different widget set before is hidden and
// deleted, so callers must not go on using it; setting the same one again deletes nothing, and
// null leaves the current one in place.
void PopupWindow::setCentralWidget(QWidget* widget)
{
    if (!widget) {
        qCDebug(lcWidgets) << "Cannot add null widget";
        return;
    }
    if (m_centralWidget && m_centralWidget != widget) {
        m_centralLayout->removeWidget(m_centralWidget);
        m_centralWidget->hide();
        // The old widget lives on until control is back in the event loop, so this may be called
        // from one of its own signals.
        m_centralWidget->deleteLater();
    }
    m_centralWidget = widget;
    m_centralLayout->addWidget(widget);
    setFocusProxy(widget);
    // Completes the focus chain: the pop-up points to the central widget, and that one to the
    // focus widget.
    if (m_focusWidget) {
        widget->setFocusPolicy(Qt::NoFocus);
        widget->setFocusProxy(m_focusWidget);
    }
    // A child added to a parent already on screen stays hidden until it is shown itself.
    if (isVisible())
        widget->show();
}

QWidget* PopupWindow::centralWidget() const
{
    return m_centralWidget;
}

// The event filter moves along with the focus widget, because eventFilter has to see its FocusOut
// events. Null ends the lending and clears the central widget's proxy.
void PopupWindow::setFocusWidget(QWidget* widget)
{
    if (widget == m_focusWidget)
        return;
    if (m_focusWidget)
        m_focusWidget->removeEventFilter(this);
    m_focusWidget = widget;
    if (widget)
        widget->installEventFilter(this);
    if (m_centralWidget) {
        m_centralWidget->setFocusPolicy(Qt::NoFocus);
        m_centralWidget->setFocusProxy(widget);
    }
}

void PopupWindow::setOpenerRect(const QRect& globalRect)
{
    m_openerRect = globalRect;
}

void PopupWindow::setTitle(const QString& title)
{
    setWindowTitle(title);
    m_titleLabel->setText(title);
}

// An invalid colour brings back the default, a darker shade of the background that paintEvent
// works out.
void PopupWindow::setTitleBarColor(const QColor& color)
{
    if (color == m_titleBarColor)
        return;
    m_titleBarColor = color;
    update();
}

void PopupWindow::setTitleTextColor(const QColor& color)
{
    WidgetUtils::setForegroundColor(m_titleLabel, color);
}

// Keeps widgets out of the arrow's strip. paintEvent pulls the frame in by the same depth on the
// same side, so a change here needs one there.
void PopupWindow::setArrowMargins(ArrowPosition position)
{
    switch (position) {
    case NoArrow:
        m_mainLayout->setContentsMargins(0, 0, 0, 0);
        break;
    case ArrowLeft:
        m_mainLayout->setContentsMargins(arrowDepth, 0, 0, 0);
        break;
    case ArrowTop:
        m_mainLayout->setContentsMargins(0, arrowDepth, 0, 0);
        break;
    case ArrowRight:
        m_mainLayout->setContentsMargins(0, 0, arrowDepth, 0);
        break;
    case ArrowBottom:
        m_mainLayout->setContentsMargins(0, 0, 0, arrowDepth);
        break;
    }
}

// Stores the side twice: as the preference every placement starts from, and as the side in use,
// which placement may flip. With one field, a pop-up once flipped would prefer the wrong side from
// then on.
void PopupWindow::setArrowPosition(ArrowPosition position)
{
    m_preferredArrowPosition = position;
    m_arrowPosition = position;
    setArrowMargins(position);
    update();
}

PopupWindow::ArrowPosition PopupWindow::arrowPosition() const
{
    return m_arrowPosition;
}

// Distance of the arrow along its edge, counted from the left or top; -1 puts it in the middle.
int PopupWindow::arrowOffset() const
{
    return m_arrowOffset;
}

int PopupWindow::borderWidth() const
{
    return framePenWidth;
}

QWidget* PopupWindow::titleBar() const
{
    return m_titleBar;
}

void PopupWindow::showAt(const QRect& anchorRect, int arrowOffset)
{
    m_anchorRect = anchorRect;
    m_requestedArrowOffset = arrowOffset;
    // Showing comes first, since it polishes the widget and settles its layout; the placement
    // needs the resulting size.
    show();
    updatePosition();
}

void PopupWindow::updatePosition()
{
    if (!m_anchorRect.isValid()) {
        WidgetUtils::centerOnParent(this);
        return;
    }
    // The screen the anchor is on: the pop-up belongs beside its anchor.
    const QScreen* screen = QGuiApplication::screenAt(m_anchorRect.center());
    // No screen is found when the anchor's middle lies off all of them, for instance in a gap
    // between monitors.
    if (!screen)
        screen = this->screen();
    const Placement placed = placement(m_anchorRect, size(), screen ? screen->availableGeometry() : QRect(),
                                       m_preferredArrowPosition, m_requestedArrowOffset);
    m_arrowOffset = placed.arrowOffset;
    // A flip goes to the opposite side, so the margin moves but the total size used for the
    // placement still holds.
    if (placed.arrowPosition != m_arrowPosition) {
        m_arrowPosition = placed.arrowPosition;
        setArrowMargins(m_arrowPosition);
    }
    update();
    move(placed.position);
}

// Reads no member, so the result depends on the arguments alone. Both orientations share one
// calculation on two abstract axes, which are turned back into x and y at the end.
PopupWindow::Placement PopupWindow::placement(const QRect& anchor, const QSize& size, const QRect& available,
                                              ArrowPosition arrow, int arrowOffset)
{
    // "Along" runs beside the arrow's edge, "across" from the anchor into the pop-up.
    const bool vertical = arrow != ArrowLeft && arrow != ArrowRight;
    const int alongStart = vertical ? anchor.left() : anchor.top();
    const int alongLength = vertical ? anchor.width() : anchor.height();
    const int alongSize = vertical ? size.width() : size.height();
    const int alongLow = vertical ? available.left() : available.top();
    const int alongHigh = vertical ? available.right() : available.bottom();
    const int acrossSize = vertical ? size.height() : size.width();
    const int acrossLow = vertical ? available.top() : available.left();
    const int acrossHigh = vertical ? available.bottom() : available.right();

    Placement placed{QPoint(), arrow, arrowOffset};
    int along = alongStart;
    if (arrow != NoArrow && arrowOffset == -1) {
        // For an anchor at 50 that is 40 long and a pop-up of 200, this gives -30. A screen
        // starting at 0 pushes it to 0, and the arrow offset becomes 50 + 20 - 0 = 70. Unpushed,
        // the offset stays -1 and the arrow is drawn in the middle.
        const int centred = alongStart + int(std::ceil((alongLength - alongSize) / 2.0));
        along = keepInside(centred, alongSize, alongLow, alongHigh);
        // Pushed aside, the arrow keeps pointing at the anchor's middle.
        if (along != centred)
            placed.arrowOffset = alongStart + alongLength / 2 - along;
    } else {
        // Here the starts of pop-up and anchor line up, and a push is taken out of the offset
        // again. A start of 900 pushed to 823 turns offset 20 into 97, which is still 920 on the
        // screen.
        along = keepInside(alongStart, alongSize, alongLow, alongHigh);
        if (arrowOffset != -1)
            placed.arrowOffset = arrowOffset + alongStart - along;
    }

    // After the anchor (below, or to its right) or before it; the preferred side unless
    // only the other fits, or neither fits and the other has more room.
    const int after = vertical ? anchor.y() + anchor.height() : anchor.right();
    const int before = (vertical ? anchor.y() : anchor.left()) - acrossSize;
    // Negative room is the number of pixels that do not fit; zero still fits.
    const int roomAfter = acrossHigh - (after + acrossSize);
    const int roomBefore = before - acrossLow;
    const bool prefersAfter = arrow == ArrowTop || arrow == ArrowLeft;
    const int roomPreferred = prefersAfter ? roomAfter : roomBefore;
    const int roomOther = prefersAfter ? roomBefore : roomAfter;
    // With -30 on the preferred side and -10 on the other the pop-up flips; with -30 and -50 it
    // stays.
    const bool flip = roomPreferred < 0 && (roomOther >= 0 || roomOther > roomPreferred);
    const bool placedAfter = prefersAfter != flip;
    // When neither side has room, staying on the screen wins and the pop-up may cover part of its
    // anchor.
    const int across = keepInside(placedAfter ? after : before, acrossSize, acrossLow, acrossHigh);
    if (flip) {
        // Indexed by the enum's value, so the entries depend on the order NoArrow, ArrowLeft,
        // ArrowTop, ArrowRight, ArrowBottom.
        static const ArrowPosition flipped[] = {NoArrow, ArrowRight, ArrowBottom, ArrowLeft, ArrowTop};
        placed.arrowPosition = flipped[arrow];
    }
    placed.position = vertical ? QPoint(along, across) : QPoint(across, along);
    return placed;
}

// Keeps the arrow clear of the corners: on an edge of 200, offset 5 becomes 14 and offset 195
// becomes 186. On an edge too short for both insets, the one at the start wins.
qreal PopupWindow::arrowPositionAlong(const QRectF& frame) const
{
    const bool vertical = m_arrowPosition == ArrowTop || m_arrowPosition == ArrowBottom;
    const qreal start = vertical ? frame.x() : frame.y();
    const qreal length = vertical ? frame.width() : frame.height();
    if (m_arrowOffset == -1)
        return start + length / 2;
    return start + qMax<qreal>(arrowMinimumInset, qMin<qreal>(m_arrowOffset, length - arrowMinimumInset));
}

void PopupWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor background = palette().color(backgroundRole());
    // Derived from the background only while no colour is set, then kept for later paints.
    if (!m_frameColor.isValid())
        m_frameColor = ApplicationStyle::contrastColor(background);

    QPen framePen(m_frameColor, framePenWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(framePen);
    painter.setBrush(background);
    QRectF r = QRectF(rect());
    switch (m_arrowPosition) {
    case ArrowLeft:
        r.setLeft(r.left() + arrowDepth);
        break;
    case ArrowTop:
        r.setTop(r.top() + arrowDepth);
        break;
    case ArrowRight:
        r.setRight(r.right() - arrowDepth);
        break;
    case ArrowBottom:
        r.setBottom(r.bottom() - arrowDepth);
        break;
    case NoArrow:
        break;
    }
    r.adjust(0.5, 0.5, -0.5, -0.5);
    WidgetUtils::drawRoundedRect(&painter, r, frameRadius);

    const QColor titleColor = m_titleBarColor.isValid() ? m_titleBarColor : background.darker(130);
    const bool titleShown = m_titleBar->isVisible();
    if (titleShown) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(titleColor);
        // The inset of 1.5 is the frame's own half pixel plus half its pen width of 2, so the fill
        // starts where the frame line ends. The lower corners stay square because the content
        // follows there.
        painter.drawPath(WidgetUtils::roundedRectPath(QRectF(m_titleBar->geometry()).adjusted(1.5, 1.5, -1.5, -1.5),
                                                      frameRadius, WidgetUtils::TopLeft | WidgetUtils::TopRight));
    }

    const qreal p = arrowPositionAlong(r);
    const qreal w = framePenWidth;
    const qreal right = r.x() + r.width();
    const qreal bottom = r.y() + r.height();
    // The fill reaches a pen's width into the frame and wipes out the line under the arrow's base,
    // which joins arrow and panel. The outline is left open at the base so that no line is drawn
    // there again.
    QPolygonF fill;
    QPolygonF outline;
    QColor fillColor = background;
    switch (m_arrowPosition) {
    case ArrowTop: {
        const QPointF tip(p, r.y() - arrowDepth);
        fill << QPointF(p + arrowHalfWidth, r.y() + w) << tip << QPointF(p - arrowHalfWidth, r.y() + w);
        outline << QPointF(p + arrowHalfWidth, r.y()) << tip << QPointF(p - arrowHalfWidth, r.y());
        // The top arrow grows out of the title bar, so it takes that colour while the bar is
        // shown.
        if (titleShown)
            fillColor = titleColor;
        break;
    }
    case ArrowBottom: {
        const QPointF tip(p, bottom + arrowDepth);
        fill << QPointF(p - arrowHalfWidth, bottom - w) << tip << QPointF(p + arrowHalfWidth, bottom - w);
        outline << QPointF(p - arrowHalfWidth, bottom) << tip << QPointF(p + arrowHalfWidth, bottom);
        break;
    }
    case ArrowLeft: {
        const QPointF tip(r.left() - arrowDepth, p);
        fill << QPointF(r.left() + w, p - arrowHalfWidth) << tip << QPointF(r.left() + w, p + arrowHalfWidth);
        outline << QPointF(r.left(), p - arrowHalfWidth) << tip << QPointF(r.left(), p + arrowHalfWidth);
        break;
    }
    case ArrowRight: {
        const QPointF tip(right + arrowDepth, p);
        fill << QPointF(right - w, p - arrowHalfWidth) << tip << QPointF(right - w, p + arrowHalfWidth);
        outline << QPointF(right, p - arrowHalfWidth) << tip << QPointF(right, p + arrowHalfWidth);
        break;
    }
    case NoArrow:
        return;
    }
    // The outline comes after the fill, which would otherwise cover the inner half of its line.
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor);
    painter.drawPolygon(fill);
    painter.setPen(framePen);
    painter.drawPolyline(outline);
}

// The click that closed the pop-up goes on to where it was aimed, as the user meant it: into the
// window below, which gives focus and places the cursor as for any click.
void PopupWindow::replayPress(const QMouseEvent& press)
{
    const QPoint global = press.globalPos();
    // A press on the opener only closes the pop-up; handed on, it would count as a new click on
    // the opener.
    if (m_openerRect.contains(global))
        return;
    QWidget* target = QApplication::widgetAt(global);
    // Only windows within a screen are found at a point; the opener's window is known anyway.
    if (!target && m_focusWidget && m_focusWidget->window()->geometry().contains(global)) {
        QWidget* opener = m_focusWidget->window();
        target = opener->childAt(opener->mapFromGlobal(global));
    }
    // A modal widget blocks input to other windows, and a replayed press must not get round that.
    if (!target || target->window() == this || QApplication::activeModalWidget())
        return;
    QWindow* window = target->window()->windowHandle();
    if (!window)
        return;
    // A press handed on is not the window system's, so the toolkit gives no focus for it.
    target->window()->activateWindow();
    // Climbs from the widget under the cursor to the first enabled one that takes focus by click.
    // The window itself is the last candidate, so its parent window is never reached.
    for (QWidget* widget = target; widget; widget = widget->parentWidget()) {
        if (widget->isEnabled() && (widget->focusPolicy() & Qt::ClickFocus)) {
            widget->setFocus(Qt::MouseFocusReason);
            break;
        }
        if (widget->isWindow())
            break;
    }
    // The press goes to the native window, where Qt finds the child widget as for a real one,
    // hence the window coordinates. Being posted, it is handled after this event is finished; the
    // event queue owns and deletes it.
    const QPointF local = window->mapFromGlobal(global);
    QCoreApplication::postEvent(window, new QMouseEvent(QEvent::MouseButtonPress, local, local, QPointF(global),
                                                        press.button(), press.buttons(), press.modifiers()));
}

// A focus widget that lends its focus to a proxy (a composer to its text input) types there,
// as it does when it has the focus itself.
QWidget* PopupWindow::keyboardReceiver() const
{
    QWidget* receiver = m_focusWidget;
    while (receiver && receiver->focusProxy())
        receiver = receiver->focusProxy();
    return receiver;
}

// Watches two objects. The focus widget's FocusOut is held back while the pop-up is visible, so
// that widget goes on behaving as focused. The pop-up's own presses and keys are rerouted, but
// only with both a central and a focus widget set. Returning true stops an event there.
bool PopupWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (m_forwarding && watched == m_focusWidget && event->type() == QEvent::FocusOut && isVisible())
        return true;
    if (watched != this || !m_centralWidget || !m_focusWidget)
        return QFrame::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // An open pop-up also receives presses made outside it, with positions beyond its own
        // rectangle.
        if (!rect().contains(mouse->pos())) {
            // Passed on here, never a second time by the toolkit.
            setAttribute(Qt::WA_NoMouseReplay);
            close();
            replayPress(*mouse);
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // During delivery a FocusOut is let through, so the focus widget learns of a focus change
        // the key itself brings about.
        m_forwarding = false;
        // Key events start out accepted; clearing that first makes isAccepted tell whether the
        // receiver used the key.
        key->ignore();
        QCoreApplication::sendEvent(keyboardReceiver(), key);
        m_forwarding = true;
        const bool accepted = key->isAccepted();
        if (accepted || !isVisible()) {
            // The key has moved the focus elsewhere, so the pop-up closes and the focus goes back
            // to its widget.
            if (m_focusWidget && !m_focusWidget->hasFocus()) {
                close();
                m_focusWidget->setFocus(Qt::OtherFocusReason);
            }
            if (accepted)
                return true;
        }
        // Only a key the receiver left unused gets here, so a receiver that handles Cancel itself
        // keeps the pop-up open.
        if (key->matches(QKeySequence::Cancel) || key->key() == Qt::Key_Backtab ||
            (key->key() == Qt::Key_F4 && key->modifiers() & Qt::AltModifier))
            close();
        // Unused keys are swallowed as well; the pop-up's own key handlers get none of them.
        return true;
    }
    // Unlike key presses, these also go on to the pop-up after the receiver has seen them.
    // ShortcutOverride lets the receiver claim a key before a shortcut takes it.
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
        QCoreApplication::sendEvent(keyboardReceiver(), event);
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}
