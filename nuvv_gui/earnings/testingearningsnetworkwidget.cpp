/*
 * Builds a grid of four value rows and a pair of durations, each with a Set button that emits one
 * signal and a Clear button that restores preset numbers. Clear never emits, so a listener hears
 * of new values only after Set. The rows collect their buttons in two lists, and the "all" row
 * works by clicking through those lists. The constructor ends by clicking the clear buttons, which
 * fills the boxes.
 */
#include "earnings/testingearningsnetworkwidget.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <climits>
#include <functional>
#include <limits>

namespace {

QSpinBox* formSpinBox(QWidget* parent, const QString& name)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(-1, INT_MAX);
    return box;
}

QDoubleSpinBox* formAmountBox(QWidget* parent, const QString& name)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    // The default of two decimals would round the cleared delta 999999.9999 up to 1000000.00.
    // Decimals come before the range because setRange() rounds its limits to them.
    box->setDecimals(16);
    box->setRange(-1, std::numeric_limits<double>::max());
    return box;
}

} // namespace

TestingEarningsNetworkWidget::TestingEarningsNetworkWidget(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QCoreApplication::applicationName());
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(tr("Value"), this), 0, 1);
    layout->addWidget(new QLabel(tr("Precision"), this), 0, 2);

    QList<QPushButton*> sets;
    QList<QPushButton*> clears;
    // Adds a Set and Clear pair in columns 3 and 4 and names them after the row, "all" giving
    // "allSet" and "allClear". A null list keeps the pair out of the "all" buttons. The Clear
    // button is returned so that the constructor can click it once the form is built.
    const auto addButtons = [this, layout](int row, int rowSpan, const QString& name,
                                           const std::function<void()>& onSet, const std::function<void()>& onClear,
                                           QList<QPushButton*>* allSets, QList<QPushButton*>* allClears) {
        auto* set = new QPushButton(tr("Set"), this);
        set->setObjectName(name + QStringLiteral("Set"));
        connect(set, &QPushButton::clicked, this, onSet);
        layout->addWidget(set, row, 3, rowSpan, 1);
        auto* clear = new QPushButton(tr("Clear"), this);
        clear->setObjectName(name + QStringLiteral("Clear"));
        connect(clear, &QPushButton::clicked, this, onClear);
        layout->addWidget(clear, row, 4, rowSpan, 1);
        if (allSets)
            allSets->append(set);
        if (allClears)
            allClears->append(clear);
        return clear;
    };
    // One row of value and precision, its signal and the values "Clear" puts back.
    const auto addRow = [&](int row, const QString& label, const QString& name, auto* value, double clearedValue,
                            int clearedPrecision, auto signal) {
        QSpinBox* precision = formSpinBox(this, name + QStringLiteral("Precision"));
        layout->addWidget(new QLabel(label, this), row, 0);
        layout->addWidget(value, row, 1);
        layout->addWidget(precision, row, 2);
        // These handlers run long after the constructor has returned, so they capture by value; a
        // reference to a local of addRow would dangle by then.
        addButtons(
            row, 1, name, [this, value, precision, signal] { emit(this->*signal)(value->value(), precision->value()); },
            [value, precision, clearedValue, clearedPrecision] {
                // For the network rows the box holds integers, so the double is converted here,
                // 1.0 becoming 1.
                value->setValue(clearedValue);
                precision->setValue(clearedPrecision);
            },
            &sets, &clears);
    };
    addRow(1, tr("Earnings Total"), QStringLiteral("earningsTotal"), formAmountBox(this, "earningsTotal"), 0, 2,
           &TestingEarningsNetworkWidget::newEarningsTotal);
    addRow(2, tr("Earnings Delta"), QStringLiteral("earningsDelta"), formAmountBox(this, "earningsDelta"), 999999.9999, 4,
           &TestingEarningsNetworkWidget::newEarningsDelta);
    addRow(3, tr("Network Total"), QStringLiteral("networkTotal"), formSpinBox(this, "networkTotal"), 0, 0,
           &TestingEarningsNetworkWidget::newNetworkTotal);
    addRow(4, tr("Network Delta"), QStringLiteral("networkDelta"), formSpinBox(this, "networkDelta"), 1, 0,
           &TestingEarningsNetworkWidget::newNetworkDelta);

    // The lists are copied into the handlers at this point, so a row added further down would be
    // left out of Set All and Clear All. Set All emits the four signals in row order.
    QPushButton* clearAll = addButtons(
        5, 1, QStringLiteral("all"),
        [sets] {
            for (QPushButton* set : sets)
                set->click();
        },
        [clears] {
            for (QPushButton* clear : clears)
                clear->click();
        },
        nullptr, nullptr);
    // addButtons() returns just the Clear button, so its partner is looked up by object name.
    findChild<QPushButton*>(QStringLiteral("allSet"))->setText(tr("Set All"));
    clearAll->setText(tr("Clear All"));

    QSpinBox* animation = formSpinBox(this, QStringLiteral("animationDuration"));
    QSpinBox* minimize = formSpinBox(this, QStringLiteral("minimizeDuration"));
    layout->addWidget(new QLabel(tr("Animation duration"), this), 6, 0);
    layout->addWidget(animation, 6, 1);
    layout->addWidget(new QLabel(tr("Minimize duration"), this), 7, 0);
    layout->addWidget(minimize, 7, 1);
    // One pair of buttons spans rows 6 and 7, as both durations travel in a single signal. It
    // joins neither list, so Clear All leaves the durations alone.
    QPushButton* clearDurations = addButtons(
        6, 2, QStringLiteral("durations"),
        [this, animation, minimize] { emit newAnimationDurations(animation->value(), minimize->value()); },
        [animation, minimize] {
            animation->setValue(1000);
            minimize->setValue(300);
        },
        nullptr, nullptr);

    // Both clicks are needed to fill the form, and both handlers are connected by now.
    clearAll->click();
    clearDurations->click();
    resize(sizeHint());
}
