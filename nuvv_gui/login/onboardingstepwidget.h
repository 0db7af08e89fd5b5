#pragma once

#include <QColor>
#include <QWidget>

// The onboarding's progress row: numbered round marks joined by a line, the marks up to
// the current step filled dark.
class OnboardingStepWidget : public QWidget
{
    Q_OBJECT

public:
    explicit OnboardingStepWidget(QWidget* parent = nullptr);

    int stepsCount() const { return m_stepsCount; }
    int currentStep() const { return m_currentStep; }

public slots:
    void setFinishedStepColor(const QColor& color);
    void setUnfinishedStepColor(const QColor& color);
    void setStepLineWidth(int lineWidth);
    // Also the widget's fixed height.
    void setStepMarkSize(int markSize);
    // Makes step 1 the current one again.
    void setStepsCount(int count);
    // At most the steps count; 0 shows every step unfinished.
    void setCurrentStep(int currentStep);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_finishedStepColor = QColor(QStringLiteral("#666666"));
    QColor m_unfinishedStepColor = QColor(QStringLiteral("#e9e9e9"));
    int m_stepsCount = 3;
    int m_currentStep = 1;
    int m_stepLineWidth = 2;
    int m_stepMarkSize = 28;
};
