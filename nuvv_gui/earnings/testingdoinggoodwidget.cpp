/*
 * Builds two rows of a spin box with a Clear button, and one button that emits both values
 * together. Typing or clearing changes only the boxes; newValues goes out on Set Values.
 */
#include "earnings/testingdoinggoodwidget.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <climits>

TestingDoingGoodWidget::TestingDoingGoodWidget(QWidget* parent)
    : QWidget(parent)
    , m_daily(new QSpinBox(this))
    , m_highScore(new QSpinBox(this))
{
    // Closing deletes the form, so it must live on the heap, and a plain pointer kept by the
    // opener goes stale.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QCoreApplication::applicationName());
    m_daily->setObjectName(QStringLiteral("daily"));
    m_highScore->setObjectName(QStringLiteral("highScore"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(tr("Value"), this), 0, 1);
    const auto addRow = [this, layout](int row, const QString& label, QSpinBox* box) {
        box->setRange(-1, INT_MAX);
        layout->addWidget(new QLabel(label, this), row, 0);
        layout->addWidget(box, row, 1);
        auto* clear = new QPushButton(tr("Clear"), this);
        connect(clear, &QPushButton::clicked, box, [box] { box->setValue(0); });
        layout->addWidget(clear, row, 2);
        // Starts the box at the value its Clear button gives.
        clear->click();
    };
    addRow(1, tr("Daily"), m_daily);
    addRow(2, tr("HighScore"), m_highScore);
    auto* set = new QPushButton(tr("Set Values"), this);
    connect(set, &QPushButton::clicked, this, [this] { emit newValues(m_daily->value(), m_highScore->value()); });
    layout->addWidget(set, 3, 2);
    resize(sizeHint());
}
