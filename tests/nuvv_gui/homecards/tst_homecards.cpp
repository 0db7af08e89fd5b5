/*
 * Checks the card that shows the current and the best streak as two rings, fed by hand, by a form
 * or by a controller that asks a local test service. The service is started once, while each test
 * gets its own signed-in session and controller, released in the reverse order. The tests script
 * the service's answer before the request goes out, wait for the controller's signal and then read
 * the rings, which they find by object name.
 */
#include "testmain.h"

#include "screenshots.h"
#include "support/network/signedinsession.h"
#include "testservice.h"

#include "earnings/streakwidget.h"
#include "earnings/testingdoinggoodwidget.h"
#include "mainwindow/doinggoodwidget.h"

#include "dogoodcontroller.h"
#include "widgets/button.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

#include <memory>

using NuvvTest::TestAnswer;

namespace {

const QString statusPath = QStringLiteral("/v3/do-good/status");

// Builds the service's answer for a given streak and best streak. The three items lie one day
// (86400000 ms) apart, and just the last has the status INCREASED.
TestAnswer stateAnswer(int counter, int highScore)
{
    QJsonArray items;
    for (int i = 0; i < 3; ++i)
        items.append(QJsonObject{{"id", QStringLiteral("d%1").arg(i)},
                                 {"time", double(1772712000000LL + i * 86400000LL)},
                                 {"amount", QStringLiteral("0.%15").arg(i + 1)},
                                 {"status", i == 2 ? "INCREASED" : "DECREASED"}});
    const QJsonObject state{{"expireTime", 0.0}, {"counter", counter}, {"highscore", highScore}, {"items", items}};
    return TestAnswer::withStatus(200, QJsonDocument(state).toJson(QJsonDocument::Compact));
}

// Gives null if the card has no ring of that name. The callers use the result unchecked, so the
// names must match the object names set by the card.
StreakWidget* ring(QWidget* card, const char* name)
{
    return card->findChild<StreakWidget*>(QLatin1String(name));
}

} // namespace

class TestHomeCards : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(startServiceForRequests(m_service)); }

    void init()
    {
        // A failed check here makes Qt Test skip the test function, so tests may rely on the
        // session being there.
        m_session = NuvvTest::signedInSession(m_service, QByteArray("cards-token"));
        QVERIFY(m_session);
        m_controller = std::make_unique<DoGoodController>(m_session.get());
    }

    void cleanup()
    {
        // The controller was given a plain pointer to the session and so has to go first.
        m_controller.reset();
        m_session.reset();
    }

    // Values below 1 show as 1, so 0/0 gives 1 of 1 and -5/7 gives 1 of 7. The best value is not
    // raised to a larger streak: 10/4 keeps 4. The cup appears when the streak has reached the
    // best, as in 10/10, and is missing at 3/10.
    void ringsFollowValues_data()
    {
        QTest::addColumn<int>("counter");
        QTest::addColumn<int>("highScore");
        QTest::addColumn<int>("streak");
        QTest::addColumn<int>("best");
        QTest::addColumn<bool>("cup");
        QTest::newRow("0/0") << 0 << 0 << 1 << 1 << true;
        QTest::newRow("10/4") << 10 << 4 << 10 << 4 << true;
        QTest::newRow("10/10") << 10 << 10 << 10 << 10 << true;
        QTest::newRow("3/10") << 3 << 10 << 3 << 10 << false;
        QTest::newRow("negative counter") << -5 << 7 << 1 << 7 << false;
    }

    void ringsFollowValues()
    {
        QFETCH(int, counter);
        QFETCH(int, highScore);
        QFETCH(int, streak);
        QFETCH(int, best);
        QFETCH(bool, cup);
        DoingGoodWidget card(m_controller.get());
        card.setValues(counter, highScore);
        StreakWidget* streakRing = ring(&card, "streakRing");
        StreakWidget* bestRing = ring(&card, "highScoreRing");
        QCOMPARE(streakRing->value(), streak);
        QCOMPARE(streakRing->maxValue(), best);
        QCOMPARE(bestRing->value(), best);
        // The best ring is full at any value, since its value and its maximum are the same number.
        QCOMPARE(bestRing->maxValue(), best);
        QCOMPARE(!bestRing->icon().isNull(), cup);
        QVERIFY(streakRing->icon().isNull());

        // Clearing must give the same picture as the 0/0 row, cup included.
        card.clear();
        QCOMPARE(streakRing->value(), 1);
        QCOMPARE(bestRing->maxValue(), 1);
        QVERIFY(!bestRing->icon().isNull());
    }

    void controllerStateReachesTheRings()
    {
        DoingGoodWidget card(m_controller.get());
        // The answer is scripted and the spy connected before the request, so neither can come too
        // late.
        m_service.script("GET", statusPath, {stateAnswer(4, 9)});
        QSignalSpy changed(m_controller.get(), &DoGoodController::doGoodChanged);
        m_controller->requestDoGood();
        QVERIFY(changed.wait(10000));
        QCOMPARE(ring(&card, "streakRing")->value(), 4);
        QCOMPARE(ring(&card, "highScoreRing")->value(), 9);
        // 4 is below 9, so there is no cup.
        QVERIFY(ring(&card, "highScoreRing")->icon().isNull());
    }

    void testFormSetsValues()
    {
        DoingGoodWidget card(m_controller.get());
        TestingDoingGoodWidget form;
        connect(&form, &TestingDoingGoodWidget::newValues, &card, &DoingGoodWidget::setValues);
        // The boxes are told apart by their order alone: the first is the streak, the second the
        // best. Swapping them in the form would break the test.
        const QList<QSpinBox*> boxes = form.findChildren<QSpinBox*>();
        QCOMPARE(boxes.size(), 2);
        boxes.at(0)->setValue(6);
        boxes.at(1)->setValue(8);
        // The button is found by its label; with another label nothing is clicked and the ring
        // checks fail.
        for (QPushButton* button : form.findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Set Values"))
                QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(ring(&card, "streakRing")->value(), 6);
        QCOMPARE(ring(&card, "highScoreRing")->value(), 8);
    }

    void screenshot()
    {
        m_service.script("GET", statusPath, {stateAnswer(3, 5)});
        QSignalSpy changed(m_controller.get(), &DoGoodController::doGoodChanged);
        m_controller->requestDoGood();
        QVERIFY(changed.wait(10000));
        // Here the card is made after the answer has arrived, while in
        // controllerStateReachesTheRings() it exists before the request.
        DoingGoodWidget card(m_controller.get());
        card.setFixedSize(336, 260);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QVERIFY(!NuvvTest::saveScreenshot(&card, QStringLiteral("do-good-card")).isEmpty());
    }

private:
    // Declared first and so destroyed last, after the session and the controller that were set up
    // with it.
    NuvvTest::TestService m_service;
    std::unique_ptr<SessionManager> m_session;
    std::unique_ptr<DoGoodController> m_controller;
};

NUVV_TEST_MAIN(TestHomeCards)
#include "tst_homecards.moc"
