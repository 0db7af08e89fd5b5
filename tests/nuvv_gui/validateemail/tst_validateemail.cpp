#include "testmain.h"

#include "screenshots.h"
#include "signedinapplication.h"
#include "signinanswer.h"
#include "toplevelwidgets.h"

#include "mainwindow/mainwindow.h"
#include "mainwindow/statuswidget.h"
#include "mainwindow/validateemailwidget.h"

#include "accountscontroller.h"
#include "backend/ownaccount.h"
#include "util/clock.h"

#include "widgets/elidedlabel.h"
#include "widgets/messagebox.h"

#include <QAbstractButton>
#include <atomic>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString me = QStringLiteral("vera@talk.zubbapp.example");
const QString myEmail = QStringLiteral("vera@mail.example");
const QString myId = QStringLiteral("acc-vera");
const QString resendPath = QStringLiteral("/v1/registration/accounts/acc-vera/emails");

// The sign-in reply of a new account that has not confirmed its address for ten days.
QByteArray awaitingValidation()
{
    const QJsonObject profile{{"id", myId},
                              {"username", me},
                              {"firstName", "Vera"},
                              {"lastName", "Holm"},
                              {"gender", "FEMALE"},
                              {"birthday", "1990-06-15"},
                              {"email", myEmail},
                              {"createTime", Clock::nowUtc().addDays(-10).toMSecsSinceEpoch()}};
    const QJsonObject account{{"status", "CREATED"}, {"account", profile}};
    return QJsonDocument(QJsonObject{{"account", QJsonObject{{"token", "token-vera"}, {"account", account}}}})
        .toJson(QJsonDocument::Compact);
}

// The own account as it is, with the innermost level changed.
Backend::OwnAccount ownAccountWith(const Backend::OwnAccount& own, const QJsonObject& changes)
{
    QJsonObject json = own.toJson();
    QJsonObject outer = json.value("account").toObject();
    QJsonObject level2 = outer.value("account").toObject();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        level2.insert(it.key(), it.value());
    outer.insert("account", level2);
    json.insert("account", outer);
    Backend::OwnAccount changed;
    changed.fromJson(json);
    return changed;
}

// The resend route fails every attempt while set.
std::atomic<bool> failing{false};

QList<MessageBox*> shownBoxes()
{
    return NuvvTest::visibleTopLevels<MessageBox>();
}

} // namespace

class TestValidateEmail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The failed request's retries come quickly.
        qputenv("ZUBB_TIME_SCALE", "1000");
        NuvvTest::prepareSignIn(me);
        QList<NuvvTest::TestAnswer> answers;
        for (int i = 0; i < 20; ++i)
            answers << NuvvTest::TestAnswer::withStatus(200, awaitingValidation());
        NuvvTest::signInService().script("POST", NuvvTest::signInPath, answers);
        m_factory = NuvvTest::signedInApplication(me);
        QVERIFY(m_factory);
        m_window = NuvvTest::application().mainWindow();
        m_window->resize(900, 600);
    }

    void cleanupTestCase()
    {
        Clock::resetForTest();
        m_factory.reset();
    }

    void cleanup()
    {
        for (MessageBox* box : shownBoxes())
            box->close();
        QTRY_VERIFY(shownBoxes().isEmpty());
    }

    void barAboveBothColumns()
    {
        ValidateEmailWidget* bar = m_window->validateEmailWidget();
        QVERIFY(bar);
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->height(), 40);
        QCOMPARE(bar->addressLabel()->text(), myEmail);
        QCOMPARE(bar->palette().color(bar->backgroundRole()), QColor("#e6394e"));
        auto* grid = qobject_cast<QGridLayout*>(m_window->centralWidget()->layout());
        int row = -1, column = -1, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(bar), &row, &column, &rows, &columns);
        QCOMPARE(row, 0);
        QCOMPARE(column, 0);
        QCOMPARE(columns, 2);
        QVERIFY(bar->geometry().bottom() < m_window->statusWidget()->mapTo(m_window->centralWidget(), QPoint()).y());
        QVERIFY(!NuvvTest::saveScreenshot(m_window, QStringLiteral("mainwindow-email-bar")).isEmpty());
    }

    // Two clicks 59 s apart send one request; the second says it was already sent.
    void resendOnceAMinute()
    {
        NuvvTest::signInService().clearLog();
        NuvvTest::signInService().handle("PUT", resendPath, [](const NuvvTest::LoggedRequest&) {
            return NuvvTest::TestAnswer::withStatus(failing ? 500 : 200, "{}");
        });
        Clock::setForTest(QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC));
        ValidateEmailWidget* bar = m_window->validateEmailWidget();
        resendButton()->click();
        QTRY_COMPARE(shownBoxes().size(), 1);
        QCOMPARE(shownBoxes().first()->text(), QStringLiteral("We have just sent you another email to: %1").arg(myEmail));
        shownBoxes().first()->close();
        QTRY_VERIFY(!bar->messageBox());

        Clock::advanceForTest(59000);
        resendButton()->click();
        QTRY_COMPARE(shownBoxes().size(), 1);
        QVERIFY(shownBoxes().first()->informativeText().contains(QStringLiteral("already been sent")));
        QCOMPARE(shownBoxes().first()->icon(), QMessageBox::Warning);
        QCOMPARE(NuvvTest::signInService().requestCount(resendPath), 1);
        QCOMPARE(NuvvTest::signInService().requests(resendPath).first().method, QByteArray("PUT"));

        // A third click while that box is open opens no second one.
        resendButton()->click();
        QTest::qWait(50);
        QCOMPARE(shownBoxes().size(), 1);
    }

    // A failed request lets the next click send at once; a result while a box is open
    // shows no second box.
    void failedResendAllowsARetry()
    {
        Clock::advanceForTest(120000);
        NuvvTest::signInService().clearLog();
        // Every attempt of the first request fails; then the service answers.
        failing = true;
        ValidateEmailWidget* bar = m_window->validateEmailWidget();
        resendButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(shownBoxes().size(), 1, 20000);
        QCOMPARE(shownBoxes().first()->informativeText(), QStringLiteral("Validate email resent failed"));
        MessageBox* failure = shownBoxes().first();
        const int attempts = NuvvTest::signInService().requestCount(resendPath);

        failing = false;
        resendButton()->click();
        QTRY_COMPARE(NuvvTest::signInService().requestCount(resendPath), attempts + 1);
        // Let the second answer arrive: the failure box stays the only one.
        QTest::qWait(300);
        QCOMPARE(shownBoxes().size(), 1);
        QCOMPARE(bar->messageBox(), failure);
    }

    void newAddressIsShownWhilePending()
    {
        AccountsController* accounts = m_factory->accountsController();
        const Backend::OwnAccount before = accounts->ownAccount();
        const QJsonArray flags{QJsonObject{{"key", "backend.account.new.email"}, {"value", "vera.new@mail.example"}}};
        accounts->onRequestedOwnAccountReceived(ownAccountWith(before, {{"accountFlags", flags}}));
        QTRY_COMPARE(m_window->validateEmailWidget()->addressLabel()->text(), QStringLiteral("vera.new@mail.example"));

        // Validated: the bar goes.
        accounts->onRequestedOwnAccountReceived(ownAccountWith(before, {{"status", "ENABLED"}}));
        QTRY_VERIFY(!m_window->validateEmailWidget());
        accounts->onRequestedOwnAccountReceived(before);
        QTRY_VERIFY(m_window->validateEmailWidget());
        QCOMPARE(m_window->validateEmailWidget()->addressLabel()->text(), myEmail);
    }

private:
    QAbstractButton* resendButton() const
    {
        return m_window->validateEmailWidget()->findChild<QAbstractButton*>(QStringLiteral("resendEmailButton"));
    }

    std::unique_ptr<Factory> m_factory;
    MainWindow* m_window = nullptr;
};

NUVV_TEST_MAIN_IMPL(Application, TestValidateEmail)
#include "tst_validateemail.moc"
