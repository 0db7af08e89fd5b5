/*
 * Hosts an animated scene with the earnings and network counters and keeps the widget's minimum
 * height equal to the scene's. The setters pass their values to the scene, and its signals come
 * back as a height change or as news that a delta has been played. Height changes take two ways:
 * animateHeight() glides when the scene reports a new size, and adjustHeight() jumps when a
 * positive delta needs its room at once. Both stop a running animation first, because they write
 * the same property.
 */
#include "mainwindow/earningsnetworkwidget.h"

#include "backend/feather.h"
#include "earnings/animatedscene.h"
#include "earnings/testingearningsnetworkwidget.h"
#include "widgets/applicationstyle.h"
#include "widgets/colorschemeevent.h"
#include "widgets/widgetutils.h"

#include <QGraphicsView>
#include <QPointer>
#include <QPropertyAnimation>

#include <cmath>

namespace {

// One developer form for the counters, whichever strip opened it first.
QPointer<TestingEarningsNetworkWidget>& testForm()
{
    // Becomes null by itself when the form is deleted, and showTestForm() then makes a new one.
    static QPointer<TestingEarningsNetworkWidget> form;
    return form;
}

} // namespace

EarningsNetworkWidget::EarningsNetworkWidget(QWidget* parent)
    : QWidget(parent)
    , m_view(new QGraphicsView(this))
    , m_scene(new AnimatedScene(this))
    , m_heightAnimation(new QPropertyAnimation(this, "minimumHeight", this))
{
    setObjectName(QStringLiteral("EarningsNetworkWidget"));
    setFocusPolicy(Qt::NoFocus);
    connect(m_scene, &AnimatedScene::sceneSizeChanged, this, &EarningsNetworkWidget::animateHeight);
    connect(m_scene, &AnimatedScene::earningsDeltaAnimationFinished, this,
            &EarningsNetworkWidget::earningsDeltaProcessed);
    connect(m_scene, &AnimatedScene::networkDeltaAnimationFinished, this,
            &EarningsNetworkWidget::networkDeltaProcessed);

    // The scene is a child of this widget; setScene() does not hand it over to the view.
    m_view->setScene(m_scene);
    m_view->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_view->setAttribute(Qt::WA_AcceptTouchEvents, false);
    m_view->viewport()->setAttribute(Qt::WA_AcceptTouchEvents, false);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setFrameStyle(QFrame::NoFrame | QFrame::Plain);
    // A scene smaller than its view would be centred otherwise and would drift while the height is
    // animated.
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_view->viewport()->setAutoFillBackground(false);
    WidgetUtils::setBackgroundColor(m_view->viewport(), Qt::transparent);
    m_view->setStyleSheet(QStringLiteral("background: transparent"));

    // With this policy a context-menu request is emitted as a signal, which opens the developer
    // form.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &EarningsNetworkWidget::showTestForm);
    setMinimumHeight(sceneHeight());
}

void EarningsNetworkWidget::setEarningsTotal(double total, int precision)
{
    m_scene->setEarningsTotal(total, precision);
}

void EarningsNetworkWidget::setEarningsDelta(double delta, int precision)
{
    m_scene->setEarningsDelta(delta, precision);
    // The threshold treats rounding residue as zero: 1e-13 leaves the height alone, 0.01 adjusts
    // it.
    if (delta > 1e-12)
        adjustHeight();
}

double EarningsNetworkWidget::earningsDelta() const
{
    return m_scene->earningsDelta();
}

void EarningsNetworkWidget::setNetworkTotal(int total, int precision)
{
    m_scene->setNetworkTotal(total, precision);
}

void EarningsNetworkWidget::setNetworkDelta(int delta, int precision)
{
    m_scene->setNetworkDelta(delta, precision);
    // Whole numbers need no tolerance here; zero and negative deltas leave the height to the
    // scene's own size signal.
    if (delta > 0)
        adjustHeight();
}

int EarningsNetworkWidget::networkDelta() const
{
    return m_scene->networkDelta();
}

void EarningsNetworkWidget::setFeather(const Backend::Feather& feather)
{
    m_scene->setFeather(feather);
}

void EarningsNetworkWidget::reset()
{
    m_scene->reset();
    // Comes after the scene's reset, which may itself start the animation through
    // sceneSizeChanged. The height then jumps to the empty scene's size.
    m_heightAnimation->stop();
    setMinimumHeight(sceneHeight());
}

int EarningsNetworkWidget::sceneHeight() const
{
    // Rounded up so that a fraction does not cut off the last pixel row: 40.2 gives 41.
    return int(std::ceil(m_scene->sceneRect().height()));
}

void EarningsNetworkWidget::animateHeight()
{
    m_heightAnimation->stop();
    m_heightAnimation->setDuration(m_scene->minimizeDuration());
    // Starts from the real height and not from the minimum, since the layout may have made the
    // widget taller. A change during a running animation thus continues from where the widget
    // stands.
    m_heightAnimation->setStartValue(height());
    m_heightAnimation->setEndValue(sceneHeight());
    m_heightAnimation->start();
}

void EarningsNetworkWidget::adjustHeight()
{
    // Nothing to do when the room is there already.
    if (minimumHeight() == sceneHeight())
        return;
    // An animation left running would overwrite the new minimum at its next step.
    m_heightAnimation->stop();
    setMinimumHeight(sceneHeight());
}

void EarningsNetworkWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The view is in no layout, so it has to be sized by hand. The scene gets the new width as
    // well, to arrange its items for it.
    m_view->resize(size());
    m_scene->setSceneWidth(width());
}

bool EarningsNetworkWidget::event(QEvent* event)
{
    if (event->type() == QEvent::Polish || event->type() == ColorSchemeEvent::EventType) {
        if (auto* style = qobject_cast<ApplicationStyle*>(this->style())) {
            const QColor text = ApplicationStyle::colorSchemeColor(style->colorScheme(), foregroundRole());
            WidgetUtils::setForegroundColor(this, text);
            // The scene is no widget and does not follow the palette, so it is told the colour
            // separately.
            m_scene->setTextColor(text);
        }
    }
    return QWidget::event(event);
}

void EarningsNetworkWidget::showTestForm()
{
    QPointer<TestingEarningsNetworkWidget>& form = testForm();
    if (!form) {
        // Created without a parent, so it is a window of its own. The connections are made just
        // this once: the form keeps driving the strip that created it, even when another strip
        // brings it up.
        form = new TestingEarningsNetworkWidget;
        connect(form, &TestingEarningsNetworkWidget::newEarningsTotal, this,
                &EarningsNetworkWidget::setEarningsTotal);
        connect(form, &TestingEarningsNetworkWidget::newEarningsDelta, this,
                &EarningsNetworkWidget::setEarningsDelta);
        connect(form, &TestingEarningsNetworkWidget::newNetworkTotal, this,
                &EarningsNetworkWidget::setNetworkTotal);
        connect(form, &TestingEarningsNetworkWidget::newNetworkDelta, this,
                &EarningsNetworkWidget::setNetworkDelta);
        // The scene is the context object, so the connection ends with it and the captured pointer
        // is not used after that.
        connect(form, &TestingEarningsNetworkWidget::newAnimationDurations, m_scene,
                [scene = m_scene](int animationDuration, int minimizeDuration) {
                    scene->setAnimationDuration(animationDuration);
                    scene->setMinimizeDuration(minimizeDuration);
                });
    }
    form->raise();
    form->activateWindow();
    form->show();
}
