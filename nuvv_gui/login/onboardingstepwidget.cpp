/*
 * Paints a row of numbered circles over a two-coloured line. The setters store a value and
 * schedule a repaint only if it changed, and paintEvent works out the positions afresh from the
 * stored values and the current width. Set the steps count before the current step: a new count
 * puts the step back to 1, and the step is capped at the count.
 */
#include "login/onboardingstepwidget.h"

#include "util/fonts.h"

#include <QPainter>

#include <algorithm>

OnboardingStepWidget::OnboardingStepWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OnboardingStepWidget"));
    setAutoFillBackground(true);
    setContentsMargins(0, 0, 0, 0);
    setFont(Fonts::normal10());
    setFixedHeight(m_stepMarkSize);
}

void OnboardingStepWidget::setFinishedStepColor(const QColor& color)
{
    if (m_finishedStepColor == color)
        return;
    m_finishedStepColor = color;
    update();
}

void OnboardingStepWidget::setUnfinishedStepColor(const QColor& color)
{
    if (m_unfinishedStepColor == color)
        return;
    m_unfinishedStepColor = color;
    update();
}

void OnboardingStepWidget::setStepLineWidth(int lineWidth)
{
    if (m_stepLineWidth == lineWidth)
        return;
    m_stepLineWidth = lineWidth;
    update();
}

void OnboardingStepWidget::setStepMarkSize(int markSize)
{
    if (m_stepMarkSize == markSize)
        return;
    m_stepMarkSize = markSize;
    setFixedHeight(markSize);
    update();
}

void OnboardingStepWidget::setStepsCount(int count)
{
    if (m_stepsCount == count)
        return;
    m_stepsCount = count;
    m_currentStep = 1;
    update();
}

void OnboardingStepWidget::setCurrentStep(int currentStep)
{
    // With 3 steps a request for 5 gives 3. There is no lower bound here.
    const int step = std::min(currentStep, m_stepsCount);
    if (m_currentStep == step)
        return;
    m_currentStep = step;
    update();
}

void OnboardingStepWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Below two marks there is no line to space them along.
    if (m_stepsCount < 2)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = contentsRect();
    const qreal mark = m_stepMarkSize;
    const qreal centreY = area.center().y();
    // One mark's width stays free at either end. At width 484, mark 28 and 3 steps, spacing is
    // (484 - 84) / 2 = 200, so the marks start at 28, 228 and 428.
    const qreal spacing = (area.width() - 3 * mark) / (m_stepsCount - 1);
    const qreal lineTop = centreY - m_stepLineWidth / 2.0;

    // The finished part ends at the centre of the current mark: in that example step 2 gives 200 +
    // 42 = 242. Step 0 gives -158, raised to 0.
    const qreal finishedWidth = std::max<qreal>(0, (m_currentStep - 1) * spacing + 1.5 * mark);
    const QRectF finished(area.left(), lineTop, finishedWidth, m_stepLineWidth);
    painter.fillRect(finished, m_finishedStepColor);
    painter.fillRect(QRectF(finished.right(), lineTop, area.right() + 1 - finished.right(), m_stepLineWidth),
                     m_unfinishedStepColor);

    painter.setPen(Qt::NoPen);
    for (int i = 0; i < m_stepsCount; ++i) {
        const bool done = i < m_currentStep;
        const QRectF square(area.left() + mark + i * spacing, centreY - mark / 2, mark, mark);
        painter.setBrush(done ? m_finishedStepColor : m_unfinishedStepColor);
        painter.drawEllipse(square);
        painter.setPen(done ? QColor(Qt::white) : QColor(QStringLiteral("#23272f")));
        painter.drawText(square, Qt::AlignCenter, QString::number(i + 1));
        // The number needed a pen; left set, it would outline the next circle.
        painter.setPen(Qt::NoPen);
    }
}
