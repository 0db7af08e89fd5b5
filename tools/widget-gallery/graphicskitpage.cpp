/*
 * Draws samples of the graphics widgets on one scene, in four sections stacked from top to bottom.
 * The constructor passes each section its top edge, and within a section positions are worked out
 * by hand from that y and a running x. The sections do not measure one another, so a section that
 * grows needs the offsets after it moved too. Items go to the scene, which owns them from then on;
 * stateButton(), roundIcon() and caption() supply the parts that several samples share.
 */
#include "graphicskitpage.h"

#include "graphics/graphicsbubble.h"
#include "graphics/graphicsbutton.h"
#include "graphics/graphicscircularprogress.h"
#include "graphics/graphicssimpletext.h"
#include "graphics/graphicsslider.h"
#include "graphics/graphicsstack.h"
#include "graphics/graphicstext.h"
#include "util/fonts.h"

#include <QGraphicsLinearLayout>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Left edge of the sections and also the horizontal margin added around the scene.
const qreal kLeft = 24;

// The state is used directly as an index, so it must lie between 0 and 6, and the colours must
// stay in the order of the button's state values.
QColor stateBackground(int state)
{
    static const QColor colors[] = {QColor("#31353F"), QColor("#4A5160"), QColor("#B7C0CC"), QColor("#1C1F26"),
                                    QColor("#2D9CDB"), QColor("#56B4E9"), QColor("#9CC9E6")};
    return colors[state];
}

// Returns a button that is in no scene yet; the caller must add it to a scene or a parent item.
GraphicsButton* stateButton(const QString& text)
{
    auto* button = new GraphicsButton;
    // The font before the text: the button measures its text in it.
    button->setFont(Fonts::normal9());
    button->setText(text);
    button->setTextColor(Qt::white);
    button->setBorderColor(QColor("#1C1F26"));
    for (int state = GraphicsButton::Normal; state < GraphicsButton::StateCount; ++state)
        button->setBackgroundColor(state, stateBackground(state));
    return button;
}

// The circle spans 4 to 36 on a 40-pixel square, leaving 4 pixels free around it. The triangle is
// centred vertically on 20, and its corners at x 16, 30 and 16 average about 20.7, so it looks
// centred in the circle.
QIcon roundIcon(const QColor& color)
{
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(4, 4, 32, 32));
    painter.setBrush(Qt::white);
    painter.drawPolygon(QPolygonF({{16, 12}, {30, 20}, {16, 28}}));
    return QIcon(pixmap);
}

} // namespace

GraphicsKitPage::GraphicsKitPage(QWidget* parent)
    : QWidget(parent)
    , m_scene(new QGraphicsScene(this))
{
    m_scene->setBackgroundBrush(Qt::white);
    auto* view = new QGraphicsView(m_scene, this);
    view->setFrameShape(QFrame::NoFrame);
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view->setRenderHint(QPainter::Antialiasing);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);

    // The offsets leave room for each section. The buttons reach 16 + 116 + 56 = 188, before the
    // bubbles at 196; the clipped card ends at 196 + 202 + 44 = 442, before the texts at 456; the
    // text frames end at 456 + 68 = 524, before the progress row at 556.
    addButtons(16);
    addBubbles(196);
    addTexts(456);
    addProgress(556);
    // Comes last because it measures the items already present. An explicitly set scene rectangle
    // no longer grows, so an item added later could lie outside the scrollable area.
    m_scene->setSceneRect(m_scene->itemsBoundingRect().adjusted(-kLeft, -16, kLeft, 16));
}

// Places a heading at the left edge with a fixed width of 900, so a longer translation has to fit
// into that.
QGraphicsWidget* GraphicsKitPage::caption(const QString& text, qreal y)
{
    auto* label = new SimpleTextGraphicsWidget;
    label->setTextFont(Fonts::bold11());
    label->setColor(QColor("#31353F"));
    label->setText(text);
    m_scene->addItem(label);
    label->setGeometry(kLeft, y, 900, 20);
    return label;
}

// Shows a row with one button per state, then a second row with round keys, an icon button and a
// flat button. States are reached through the button's own setters and through events, not by
// setting a state number.
void GraphicsKitPage::addButtons(qreal y)
{
    caption(tr("Buttons in their seven states"), y);
    // Indexed by state like the colours, so the seven names must follow the same order.
    const QStringList names{tr("Normal"),  tr("Hovered"), tr("Disabled"),          tr("Pressed"),
                            tr("Checked"), tr("Checked, hovered"), tr("Checked, disabled")};
    qreal x = kLeft;
    for (int state = GraphicsButton::Normal; state < GraphicsButton::StateCount; ++state) {
        GraphicsButton* button = stateButton(names.at(state));
        m_scene->addItem(button);
        // Relies on the checked states being numbered after the unchecked ones.
        const bool checked = state >= GraphicsButton::Checked;
        button->setCheckable(checked);
        button->setChecked(checked);
        button->setEnabled(state != GraphicsButton::Disabled && state != GraphicsButton::CheckedDisabled);
        // Adds 16 to the preferred width but goes no lower than 120. A hint of 90 gives 106 and so
        // becomes 120, putting the next button 132 further right; a hint of 130 gives 146 and a
        // step of 158.
        const qreal width = qMax<qreal>(button->effectiveSizeHint(Qt::PreferredSize).width() + 16, 120);
        button->setGeometry(x, y + 32, width, 34);
        x += width + 12;
        // Hover and press are the mouse's: handed in as the scene would.
        if (state == GraphicsButton::Hovered || state == GraphicsButton::CheckedHovered) {
            QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
            // The button must already be in the scene, since a scene refuses to send events to
            // items of another one.
            m_scene->sendEvent(button, &enter);
        } else if (state == GraphicsButton::Pressed) {
            // No release event follows, so the button is left in its pressed look.
            QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
            press.setButton(Qt::LeftButton);
            press.setButtons(Qt::LeftButton);
            m_scene->sendEvent(button, &press);
        }
    }

    caption(tr("Dial-pad keys, an icon button and a flat one"), y + 84);
    x = kLeft;
    const QList<QPair<QString, QString>> keys{{"1", " "}, {"2", "ABC"}, {"5", "JKL"}, {"0", "+"}};
    for (const auto& key : keys) {
        auto* button = new GraphicsButton;
        button->setFont(Fonts::normal17());
        button->setIconPosition(GraphicsButton::IconBelow);
        button->setText(key.first);
        button->setSecondaryText(key.second);
        button->setSecondaryFont(Fonts::normal8());
        button->setBackgroundColor(QColor("#F0F4F8"));
        button->setBackgroundColor(GraphicsButton::Hovered, QColor("#E1E8F0"));
        button->setBorderColor(QColor("#D8E1EB"));
        button->setTextColor(QColor("#31353F"));
        button->setSecondaryTextColor(QColor("#7D8695"));
        // Half of the 56-pixel side, which turns the square key into a circle. The step of 68
        // below leaves 12 pixels between keys.
        button->setCornerRadius(28);
        button->setFixedSize({56, 56});
        m_scene->addItem(button);
        button->setPos(x, y + 116);
        x += 68;
    }
    GraphicsButton* play = stateButton(tr("Play voice message"));
    play->setIcon(roundIcon(QColor("#2D9CDB")));
    m_scene->addItem(play);
    // The icon is set before the size hint is read, so that the width can take it into account.
    play->setGeometry(x + 12, y + 124, play->effectiveSizeHint(Qt::PreferredSize).width() + 16, 40);
    auto* flat = new GraphicsButton;
    flat->setFont(Fonts::normal10());
    flat->setFlat(true);
    flat->setText(tr("Flat: no background"));
    flat->setTextColor(QColor("#2D9CDB"));
    m_scene->addItem(flat);
    // Starts from the previous button's real right edge, because that button's width changes with
    // the translated text.
    flat->setGeometry(play->geometry().right() + 16, y + 124, flat->effectiveSizeHint(Qt::PreferredSize).width() + 16, 40);
}

// Each bubble has a fixed width of 220 and takes its height from the wrapped text. The bubbles
// start at y + 32 and the next caption stands at y + 170, so a bubble has 138 pixels before it
// runs into that caption.
void GraphicsKitPage::addBubbles(qreal y)
{
    caption(tr("Message bubbles: incoming, outgoing, highlighted, without background"), y);
    struct Sample
    {
        int style;
        bool highlighted;
        bool background;
        QString text;
    };
    // The order follows the caption above: incoming, outgoing, highlighted, without background.
    const QList<Sample> samples{
        {0, false, true, tr("Hi! Are we still on for the lake at five? I'll bring the sandwiches and the big umbrella.")},
        {1, false, true, tr("Yes, see you there. (sun) https://example.org/lake")},
        {0, true, true, tr("Found by the search: the sandwiches")},
        {0, false, false, tr("A picture thumbnail shows without a bubble.")},
    };
    qreal x = kLeft;
    for (const Sample& sample : samples) {
        auto* bubble = new MessageBubbleGraphicsWidget;
        bubble->setBubbleStyle(sample.style);
        bubble->setHighlighted(sample.highlighted);
        bubble->setBackgroundVisible(sample.background);
        // The bubble owns its layout, and adding the text to that layout makes it a child of the
        // bubble, so adding the bubble to the scene brings the text along.
        auto* layout = new QGraphicsLinearLayout(Qt::Vertical, bubble);
        layout->setContentsMargins(12, 8, 12, 8);
        auto* text = new TextGraphicsWidget;
        text->setTextFont(Fonts::normal10());
        text->setDefaultTextColor(QColor("#31353F"));
        text->setPlainText(sample.text);
        layout->addItem(text);
        m_scene->addItem(bubble);
        const qreal width = 220;
        // Asks for the height at a width of 220; the -1 leaves the height open. This has to follow
        // setting the text and margins, which decide the result.
        bubble->setGeometry(x, y + 32, width, bubble->effectiveSizeHint(Qt::PreferredSize, QSizeF(width, -1)).height());
        x += width + 16;
    }

    caption(tr("Children clipped to the rounded outline"), y + 170);
    auto* card = new RoundedRectGraphicsWidget;
    card->setBackgroundColor(QColor("#C8EDFB"));
    m_scene->addItem(card);
    card->setGeometry(kLeft, y + 202, 220, 44);
    auto* band = new GraphicsWidget(card);
    band->setBackgroundColor(QColor("#2D9CDB"));
    // Deliberately larger than the 220 by 44 card: it sticks out 10 pixels on the left and right
    // and 16 at the bottom, so there is something to clip on three sides. A strip 14 high remains
    // inside.
    band->setGeometry(-10, 30, 240, 30);
}

void GraphicsKitPage::addTexts(qreal y)
{
    caption(tr("One-line texts elided to their width"), y);
    const QString name = tr("Alexandra Constantinopoulou-Fairweather");
    const QList<QPair<Qt::TextElideMode, QString>> modes{
        {Qt::ElideRight, tr("right")}, {Qt::ElideMiddle, tr("middle")}, {Qt::ElideNone, tr("not elided")}};
    qreal x = kLeft;
    // Each column is 220 wide and shows the same name with one elide mode. The mode without
    // eliding comes last, so a name that overruns its 180 pixels does not run into another column.
    for (const auto& mode : modes) {
        auto* hint = new SimpleTextGraphicsWidget;
        hint->setTextFont(Fonts::normal8());
        hint->setColor(QColor("#7D8695"));
        hint->setText(mode.second);
        m_scene->addItem(hint);
        hint->setGeometry(x, y + 28, 180, 16);
        auto* text = new SimpleTextGraphicsWidget;
        text->setTextFont(Fonts::normal10());
        text->setColor(QColor("#31353F"));
        text->setElideMode(mode.first);
        text->setText(name);
        m_scene->addItem(text);
        text->setGeometry(x, y + 46, 180, 20);
        auto* frame = new GraphicsWidget;
        frame->setBackgroundColor(QColor("#F0F4F8"));
        // The frame is added after the text, so without the lower z value it would be painted over
        // it. It reaches 4 pixels past the text at the sides and 2 above and below.
        frame->setZValue(-1);
        m_scene->addItem(frame);
        frame->setGeometry(x - 4, y + 44, 188, 24);
        x += 220;
    }
}

// Places the samples in one row at fixed x offsets, so making one wider means moving those to its
// right.
void GraphicsKitPage::addProgress(qreal y)
{
    caption(tr("Progress: a ring at 42%, a busy ring, an icon ring, a bar, a slider and a stack"), y);
    auto* ring = new GraphicsCircularProgressBar;
    ring->setValue(42);
    m_scene->addItem(ring);
    ring->setPos(kLeft, y + 32);

    auto* busy = new GraphicsCircularProgressBar;
    // An empty range stands for progress of unknown length, the busy ring of the caption.
    busy->setRange(0, 0);
    m_scene->addItem(busy);
    busy->setPos(kLeft + 56, y + 32);

    auto* icon = new GraphicsCircularProgressBar;
    icon->setValue(70);
    icon->setIcon(roundIcon(QColor("#31353F")));
    m_scene->addItem(icon);
    icon->setPos(kLeft + 112, y + 32);

    auto* bar = new ProgressBarGraphicsWidget;
    bar->setValue(60);
    m_scene->addItem(bar);
    // At y + 45 with a height of 6 the bar is centred on y + 48, the same line as the slider,
    // which starts at y + 32 and is 32 high.
    bar->setGeometry(kLeft + 176, y + 45, 200, 6);

    auto* slider = new GraphicsSliderWidget;
    slider->setRange(0, 240);
    // 80 of 240 puts the handle a third of the way along.
    slider->setValue(80);
    m_scene->addItem(slider);
    slider->setGeometry(kLeft + 400, y + 32, 200, 32);

    auto* stack = new StackedGraphicsWidget;
    GraphicsButton* download = stateButton(tr("Download"));
    auto* progress = new GraphicsCircularProgressBar;
    progress->setValue(75);
    stack->addWidget(download);
    stack->addWidget(progress);
    // Selects the second page, which the hint text beside the stack states as a fixed string;
    // change both together.
    stack->setCurrentWidget(progress);
    m_scene->addItem(stack);
    stack->setPos(kLeft + 632, y + 32);
    // Resizes the stack to its preferred size once both pages are in, since no layout does it
    // here.
    stack->adjustSize();
    auto* stackHint = new SimpleTextGraphicsWidget;
    stackHint->setTextFont(Fonts::normal8());
    stackHint->setColor(QColor("#7D8695"));
    stackHint->setText(tr("stack: page 2 of 2"));
    m_scene->addItem(stackHint);
    stackHint->setGeometry(kLeft + 672, y + 40, 140, 16);
}
