/*
 * Builds a telephone keypad from buttons in a grid on a graphics scene and fits it to the view by
 * scaling the root item. Keys emit the character they stand for, and the call button emits its own
 * signal; dialling or sending tones is left to whoever listens. A change of state shows or hides
 * the call button, which changes the natural height, so the scale is worked out again then as well
 * as on each resize.
 */
#include "paidcalls/dialpad.h"

#include "graphics/graphicsbutton.h"
#include "graphics/graphicswidget.h"
#include "util/fonts.h"
#include "util/timing.h"

#include <QGraphicsGridLayout>
#include <QGraphicsScene>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int keySize = 100;
constexpr int longPressMs = 1000;

// The border and background a button takes in one of its states.
struct KeyColors
{
    GraphicsButton::State state;
    const char* border;
    const char* background;
};

// The plain colours serve as the base, and the list then overrides them for single states.
void applyColors(GraphicsButton* button, const QColor& border, const QColor& background,
                 std::initializer_list<KeyColors> states)
{
    button->setBorderColor(border);
    button->setBackgroundColor(background);
    for (const KeyColors& colors : states) {
        button->setBorderColor(colors.state, QColor(colors.border));
        button->setBackgroundColor(colors.state, QColor(colors.background));
    }
}

} // namespace

DialPad::DialPad(QWidget* parent)
    : QGraphicsView(parent)
    , m_root(new GraphicsWidget)
    , m_grid(new QGraphicsGridLayout)
    , m_longPress(new QTimer(this))
{
    setObjectName(QStringLiteral("DialPad"));
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignCenter);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setScene(new QGraphicsScene(this));
    scene()->addItem(m_root);
    m_grid->setContentsMargins(0, 0, 0, 0);
    // Spacing and key size make up the constants in the header: 3 x 100 + 2 x 6 = 312 wide and 4 x
    // 100 + 3 x 6 = 418 high, and the call button's row adds 100 + 6 = 106. Change them together.
    m_grid->setSpacing(6);
    m_root->setLayout(m_grid);

    m_mainFont = Fonts::normal22();
    m_mainFont.setWeight(QFont::Medium);
    m_secondaryFont = Fonts::normal10();
    m_secondaryFont.setWeight(QFont::Medium);

    m_longPress->setSingleShot(true);
    m_longPress->setInterval(Timing::scaled(longPressMs));

    // In reading order, the character a key sends and the small text under it. A key without
    // letters has a space there.
    static const char* const texts[][2] = {{"1", " "},   {"2", "ABC"},  {"3", "DEF"}, {"4", "GHI"},
                                           {"5", "JKL"}, {"6", "MNO"},  {"7", "PQRS"}, {"8", "TUV"},
                                           {"9", "WXYZ"}, {"*", " "},   {"0", "+"},   {"#", " "}};
    for (int i = 0; i < 12; ++i)
        addKey(i, QLatin1String(texts[i][0]), QLatin1String(texts[i][1]));
    // Must come before updateScale, which asks for the button's visibility through naturalHeight.
    createCallButton();
    updateScale();
}

GraphicsButton* DialPad::addKey(int index, const QString& text, const QString& secondary)
{
    auto* key = new GraphicsButton(m_root);
    key->setFixedSize(QSizeF(keySize, keySize));
    key->setBorderWidth(3);
    key->setObjectName(QStringLiteral("dialpadNumberButton_%1").arg(index));
    key->setFont(m_mainFont);
    key->setText(text);
    key->setTextColor(Qt::black);
    key->setTextColor(GraphicsButton::Disabled, QColor(QStringLiteral("#6b6c6c")));
    key->setSecondaryFont(m_secondaryFont);
    key->setSecondaryText(secondary);
    key->setSecondaryTextColor(QColor(QStringLiteral("#555555")));
    applyColors(key, QColor(QStringLiteral("#c4c9d3")), QColor(QStringLiteral("#f9f9f9")),
                {{GraphicsButton::Hovered, "#c4c9d3", "#e6e6e6"},
                 {GraphicsButton::Disabled, "#d2d2d2", "#d2d2d2"},
                 {GraphicsButton::Pressed, "#c4c9d3", "#d2d2d2"}});
    key->setFocusProxy(m_root);
    // Three keys to a row: index 10, the "0", lands in row 3, column 1.
    m_grid->addItem(key, index / 3, index % 3, Qt::AlignCenter);

    const QChar digit = text.at(0);
    if (digit != QLatin1Char('0')) {
        connect(key, &GraphicsButton::released, this, [this, digit] { emit digitButtonClicked(digit); });
        return key;
    }
    // "0" held for the long press types its second character, '+', instead.
    const QChar held = secondary.at(0);
    // The press starts the timer, and whichever comes first, timeout or release, decides the
    // character. Once the timer has run out, the release finds it inactive and sends nothing, so
    // one press never types both '0' and '+'.
    connect(key, &GraphicsButton::pressed, m_longPress, qOverload<>(&QTimer::start));
    connect(m_longPress, &QTimer::timeout, this, [this, held] { emit digitButtonClicked(held); });
    connect(key, &GraphicsButton::released, this, [this, digit] {
        if (!m_longPress->isActive())
            return;
        m_longPress->stop();
        emit digitButtonClicked(digit);
    });
    return key;
}

void DialPad::createCallButton()
{
    m_callButton = new GraphicsButton(m_root);
    m_callButton->setObjectName(QStringLiteral("callButton"));
    m_callButton->setFixedSize(QSizeF(naturalWidth, keySize));
    m_callButton->setBorderWidth(1);
    m_callButton->setIcon(QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/call_white_20x20.svg")));
    m_callButton->setIconSize(QSize(32, 32));
    m_callButton->setFont(m_mainFont);
    m_callButton->setText(tr("Call"));
    m_callButton->setTextColor(Qt::white);
    m_callButton->setTextColor(GraphicsButton::Disabled, QColor(QStringLiteral("#d2d2d2")));
    applyColors(m_callButton, QColor(QStringLiteral("#74c31a")), QColor(QStringLiteral("#74c31a")),
                {{GraphicsButton::Hovered, "#4d8211", "#74c31a"},
                 {GraphicsButton::Disabled, "#4d8211", "#4d8211"},
                 {GraphicsButton::Pressed, "#4d8211", "#4d8211"}});
    // Stays disabled until the owner calls setCallAvailable.
    m_callButton->setEnabled(false);
    m_callButton->setFocusProxy(m_root);
    connect(m_callButton, &GraphicsButton::clicked, this, &DialPad::callButtonClicked);
    m_grid->addItem(m_callButton, 4, 0, 1, 3);
}

int DialPad::naturalHeight() const
{
    return m_callButton->isVisible() ? keysHeight + callButtonRowHeight : keysHeight;
}

int DialPad::heightForWidth(int width) const
{
    // Keeps the proportions and rounds up so the pad is not cut short: with the call button, 100
    // wide gives 100 x 524 / 312 = 167.9, so 168.
    return int(std::ceil(double(width) * naturalHeight() / naturalWidth));
}

QSize DialPad::sizeHint() const
{
    return QSize(naturalWidth, naturalHeight());
}

void DialPad::setDialPadState(DialPad::DialPadState state)
{
    if (state == m_state)
        return;
    m_state = state;
    if (state == Dialing)
        m_callButton->show();
    else if (state == InCall)
        m_callButton->hide();
    // The size hint depends on the call button's row, so the surrounding layout has to ask for it
    // again.
    updateGeometry();
    updateScale();
}

void DialPad::setCallAvailable(bool enabled)
{
    m_callButton->setEnabled(enabled);
}

void DialPad::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    updateScale();
}

// Scales the pad by the tighter of the two directions, capped at 1, and centres it in the other.
// With the call button a view of 234 x 262 gives sx 0.75 and sy 0.5; the origin becomes x = 0.25 x
// 156 / 0.5 = 78, the left edge moves to 78 x (1 - 0.5) = 39, and the 156 wide pad has 39 free on
// both sides.
void DialPad::updateScale()
{
    const double height = naturalHeight();
    const double sx = std::min(width() / double(naturalWidth), 1.0);
    const double sy = std::min(this->height() / height, 1.0);
    // The origin keeps the pad's top-left corner (or its centre line) where it is, so the
    // scaled pad fills the view from the corner.
    QPointF origin(naturalWidth / 2.0, height / 2.0);
    // Neither division below can be by zero: the smaller factor is the one subtracted from 1, and
    // here it is less than 1.
    if (sx < 1 || sy < 1) {
        if (sx < sy)
            origin = QPointF(0, (sy - sx) * (height / 2) / (1 - sx));
        else
            origin = QPointF((sx - sy) * (naturalWidth / 2.0) / (1 - sy), 0);
    }
    const double scale = std::min(sx, sy);
    m_root->setTransformOriginPoint(origin);
    m_root->setScale(scale);
    // The scene rectangle is set to the scaled pad itself, starting where the origin has moved its
    // corner, so the view aligns exactly what is drawn.
    scene()->setSceneRect(QRectF(m_root->sceneBoundingRect().topLeft(),
                                 QSizeF(naturalWidth * scale, height * scale)));
}
