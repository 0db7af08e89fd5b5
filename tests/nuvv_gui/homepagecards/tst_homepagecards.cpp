/*
 * Drives the cash-out, inequality and notification cards of the home page through clicks and
 * signals, against a test service that logs requests and a simulated talk engine that records
 * calls. One signed-in factory, made in initTestCase, gives its model and controller to each
 * notification card, so the feed and unread count carry over between tests. Links the cards open
 * land in a URL catcher instead of a browser. The tests then check the widgets, the caught URLs,
 * the request log or the recorded engine calls.
 */
#include "testmain.h"

#include "screenshots.h"
#include "signedin.h"
#include "urlcatcher.h"

#include "mainwindow/cashoutwidget.h"
#include "mainwindow/inequalitywidget.h"
#include "mainwindow/myzubbwidget.h"

#include "home/myzubbdelegate.h"
#include "home/myzubbview.h"
#include "models/myzubbmodel.h"
#include "myzubbcontroller.h"
#include "nuvv/italk.h"
#include "sim/jid.h"
#include "sim/rosteritem.h"
#include "talk/subscription.h"
#include "util/fonts.h"
#include "widgets/button.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QUrlQuery>

#include <cmath>
#include <memory>

using NuvvTest::LoggedRequest;
using NuvvTest::TestAnswer;

namespace {

const QString me = QStringLiteral("homecards@talk.zubbapp.example");
const QString ann = QStringLiteral("ann@talk.zubbapp.example");
// Holds the web schemes and also those a feed link must not open: a refused link that was opened
// after all would land in the catcher and fail the comparison.
const QStringList catchedSchemes{"http", "https", "file", "custom", "javascript"};

TestAnswer jsonAnswer(const QJsonObject& object)
{
    return TestAnswer::withStatus(200, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The feed's one page: two notifications, one naming Ann.
QJsonObject feedPage()
{
    // The created values differ, so the path of a DELETE request tells which of the two rows was
    // closed.
    const QJsonArray notifications{
        QJsonObject{{"created", "1765786400000"}, {"status", "NEW"}, {"groupName", "TALK"}, {"typeName", "New Friends"},
                    {"content", "<n><userName>ann</userName><level>gold</level></n>"}},
        QJsonObject{{"created", "1765700000000"}, {"status", "NEW"}, {"groupName", "SYSTEM"},
                    {"typeName", "Info System Message"}, {"content", ""}}};
    // The totals have to agree with the array above: two notifications on one page. Numbers travel
    // as strings here, unlike the plain integer in the unread count's answer.
    return {{"globalCount", "2"}, {"numberOfPages", "1"}, {"pageNumber", "0"}, {"pageSize", "20"},
            {"notifications", notifications}};
}

// Searches the log of the whole run, which no test here clears. A caller therefore compares with a
// count taken beforehand, or looks for a path that only its own action produces.
QList<LoggedRequest> requestsOf(const QByteArray& method, const QString& pathPart)
{
    QList<LoggedRequest> found;
    for (const LoggedRequest& request : NuvvTest::signInService().requests())
        if (request.method == method && request.path.contains(pathPart))
            found << request;
    return found;
}

} // namespace

// Qt Test runs the slots in the order of their declaration, and closingARowDeletesItOnTheService
// takes a row out of the shared model: a test placed after it can't count on two rows.
class TestHomePageCards : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
        NuvvTest::TestService& service = NuvvTest::signInService();
        // One handler answers both the count and the feed search, told apart by the end of the
        // path. It reads m_unread at each request, so a test changes the next answer just by
        // setting that field.
        service.handle("POST", QStringLiteral("/notifications/accounts/"), [this](const LoggedRequest& request) {
            if (request.path.endsWith(QLatin1String("new-notifications-count3")))
                return jsonAnswer({{"value", m_unread}});
            return jsonAnswer(feedPage());
        });
        service.handle("DELETE", QStringLiteral("/notifications/accounts/"),
                       [](const LoggedRequest&) { return TestAnswer::withStatus(204); });
        nuvv::sim::addAccount(ann, QStringLiteral("ann-secret"));
        m_factory = NuvvTest::signedInFactory(me);
        // When this fails, Qt Test runs none of the test functions, which is why they use
        // m_factory without a check.
        QVERIFY(m_factory);
        // URL handlers apply to the whole process, and Qt calls the catcher's "open" by name, so a
        // renamed slot would still compile but catch nothing.
        for (const QString& scheme : catchedSchemes)
            QDesktopServices::setUrlHandler(scheme, &m_catcher, "open");
    }

    void cleanupTestCase()
    {
        for (const QString& scheme : catchedSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
        m_factory.reset();
    }

    // Runs before each test and each data row. Without it the exact sizes and lists compared below
    // would include URLs from earlier tests.
    void init() { m_catcher.urls.clear(); }

    void cashoutShowsItsValueAndOpensItsPage()
    {
        CashoutWidget card;
        auto* amount = card.findChild<QLabel*>(QStringLiteral("amountLabel"));
        QCOMPARE(amount->text(), QStringLiteral("N/A"));
        card.setCashoutValue(QStringLiteral("12.50"));
        QCOMPARE(amount->text(), QStringLiteral("12.50"));
        // The value is shown as given, neither parsed nor reformatted, so text that is no number
        // appears unchanged.
        card.setCashoutValue(QStringLiteral("not a number"));
        QCOMPARE(amount->text(), QStringLiteral("not a number"));

        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QTest::mouseClick(card.findChild<Button*>(QStringLiteral("cashoutButton")), Qt::LeftButton);
        QCOMPARE(m_catcher.urls.size(), 1);
        const QUrl page = m_catcher.urls.first();
        QCOMPARE(page.host(), NuvvTest::signInService().origin().host());
        QCOMPARE(page.path(), QStringLiteral("/redirect"));
        // Full decoding turns an encoded slash (%2F) back into a plain one, so the comparison
        // holds whichever way the card writes the query.
        QCOMPARE(QUrlQuery(page).queryItemValue(QStringLiteral("page"), QUrl::FullyDecoded),
                 QStringLiteral("account/cashout"));
    }

    void readMoreOpensTheInequalityPage()
    {
        InequalityWidget card;
        card.resize(336, 180);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QTest::mouseClick(card.findChild<Button*>(QStringLiteral("readMoreButton")), Qt::LeftButton);
        QCOMPARE(m_catcher.urls.size(), 1);
        QCOMPARE(m_catcher.urls.first().host(), NuvvTest::signInService().origin().host());
        QCOMPARE(m_catcher.urls.first().path(), QStringLiteral("/inequality"));
    }

    void inequalityTextFitsWholeLines_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("expected");
        const QFontMetricsF metrics(Fonts::normal10());
        // Line spacing may be fractional. Rounded up, a spacing of 15.4 gives 16, which holds one
        // whole line, while 16 - 1 = 15 is just too low for it.
        const int line = int(std::ceil(metrics.lineSpacing()));
        QTest::newRow("below one line") << line - 1 << "empty";
        QTest::newRow("one line") << line << "ellipsis";
        QTest::newRow("two lines") << 2 * line << "ellipsis";
        QTest::newRow("room for all") << 40 * line << "whole";
        // A negative height makes the rectangle invalid; it has to give empty text, as a rectangle
        // that is too low does.
        QTest::newRow("invalid rectangle") << -5 << "empty";
    }

    void inequalityTextFitsWholeLines()
    {
        QFETCH(int, height);
        QFETCH(QString, expected);
        // Must need more than two lines at a width of 200, or the "two lines" row would get the
        // whole text and no ellipsis.
        const QString text = QStringLiteral("Income inequality historically leads to populism, nationalism and war.");
        const QString fitted = InequalityWidget::fittedText(text, QRect(0, 0, 200, height), Fonts::normal10());
        if (expected == QLatin1String("empty")) {
            QVERIFY(fitted.isEmpty());
        } else if (expected == QLatin1String("whole")) {
            QCOMPARE(fitted, text);
        } else {
            // The ellipsis is one character, so chopping one leaves the kept part, which must be
            // an unchanged beginning of the text. With the ellipsis counted, the result is still
            // shorter than the text, so at least two characters were cut.
            QVERIFY(fitted.endsWith(QChar(0x2026)));
            QVERIFY(fitted.size() < text.size());
            QVERIFY(text.startsWith(fitted.chopped(1)));
        }
        // Even with ample room, a null text gives nothing, not a lone ellipsis.
        QVERIFY(InequalityWidget::fittedText(QString(), QRect(0, 0, 200, 200), Fonts::normal10()).isEmpty());
    }

    void inequalityCardCutsItsTextToItsHeight()
    {
        InequalityWidget card;
        auto* text = card.findChild<QLabel*>(QStringLiteral("textLabel"));
        card.resize(336, 180);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QVERIFY(!text->text().isEmpty());
        QVERIFY(text->text().endsWith(QChar(0x2026)));
        card.resize(336, 600);
        // The words before the ellipsis are what proves that more text is shown, since the label
        // already ends in an ellipsis at a height of 180. The check polls because the new height
        // may reach the label only after further events.
        QTRY_VERIFY(text->text().endsWith(QStringLiteral("out of control\u2026")));
        QVERIFY(text->text().startsWith(QStringLiteral("Income inequality")));
    }

    void feedLinksOpenOnlyOnTheWeb()
    {
        MyZubbWidget card(m_factory->myZubbModel(), m_factory->myZubbController());
        auto* delegate = card.findChild<MyZubbDelegate*>();
        // Of the seven links three may open: https, http and the upper-case HTTPS, as the case of
        // a scheme doesn't matter. The file, custom, javascript and empty links must leave no
        // trace. Comparing the whole list checks the order as well.
        for (const char* link : {"https://zubbapp.example/news", "http://zubbapp.example/old", "file:///etc/passwd",
                                    "custom:thing", "javascript:alert(1)", "HTTPS://zubbapp.example/upper", ""})
            emit delegate->linkClicked(ann, QString::fromLatin1(link));
        QCOMPARE(m_catcher.urls,
                 (QList<QUrl>{QUrl("https://zubbapp.example/news"), QUrl("http://zubbapp.example/old"),
                              QUrl("HTTPS://zubbapp.example/upper")}));
    }

    void dismissMarksTheFeedViewed()
    {
        MyZubbWidget card(m_factory->myZubbModel(), m_factory->myZubbController());
        card.resize(336, 260);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        auto* badge = card.findChild<QLabel*>(QStringLiteral("badgeLabel"));
        auto* dismiss = card.findChild<Button*>(QStringLiteral("dismissButton"));
        // The answer and the spy are both in place before the request, so the count that arrives
        // is 3 and its signal can't be missed.
        m_unread = 3;
        QSignalSpy counted(m_factory->myZubbController(), &MyZubbController::unreadCountChanged);
        m_factory->myZubbController()->requestUnreadCountMyZubb();
        QVERIFY(counted.wait(10000));
        QVERIFY(badge->isVisible());
        QCOMPARE(badge->height(), 22);

        // Earlier feed searches are in the log too, so the click is judged by the increase:
        // exactly one more search.
        const int searches = requestsOf("POST", QStringLiteral("/search/notifications3")).size();
        QTest::mouseClick(dismiss, Qt::LeftButton);
        // Checked without waiting: badge and button vanish with the click itself, not once the
        // service has answered.
        QVERIFY(!badge->isVisible());
        QVERIFY(!dismiss->isVisible());
        QTRY_COMPARE(requestsOf("POST", QStringLiteral("/search/notifications3")).size(), searches + 1);
        // The handler would otherwise go on reporting three unread notifications to later tests.
        m_unread = 0;
    }

    void closingARowDeletesItOnTheService()
    {
        MyZubbModel* model = m_factory->myZubbModel();
        // The feed arrives asynchronously; both notifications of feedPage have to be in the model
        // before a row can be picked.
        QTRY_VERIFY_WITH_TIMEOUT(model->rowCount() == 2, 10000);
        MyZubbWidget card(model, m_factory->myZubbController());
        card.resize(336, 260);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        auto* view = card.findChild<MyZubbView*>();
        auto* delegate = card.findChild<MyZubbDelegate*>();
        const QModelIndex index = model->index(1, 0);
        // Read before the click, because the index no longer refers to this row once the row is
        // removed.
        const qlonglong created = index.data(MyZubbModel::CreatedRole).toLongLong();
        // The delegate lays out the row inside its visual rectangle, which is in viewport
        // coordinates; the click below therefore goes to the viewport and not to the view.
        const QRectF close = delegate->layoutRow(view->visualRect(index), index)[MyZubbDelegate::ClosePart].rect;
        // An overlay still showing could take the click meant for the row.
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("fetchOverlay"))->isVisible());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, close.center().toPoint());
        // The row leaves the model at once, while the DELETE request is given time to show up in
        // the log.
        QCOMPARE(model->rowCount(), 1);
        QTRY_COMPARE(requestsOf("DELETE", QStringLiteral("/notifications2/%1").arg(created)).size(), 1);
        QVERIFY(!NuvvTest::saveScreenshot(&card, QStringLiteral("notification-card")).isEmpty());
    }

    void addContactFollowsTheRoster()
    {
        MyZubbWidget card(m_factory->myZubbModel(), m_factory->myZubbController());
        auto* delegate = card.findChild<MyZubbDelegate*>();
        nuvv::ITalk* engine = NuvvTest::newestEngineSession();
        QVERIFY(engine);
        // Drops calls recorded earlier, so that the counts below cover this test's clicks alone.
        nuvv::sim::clearEngineCalls(engine);

        const QString asking = QStringLiteral("asking@talk.zubbapp.example");
        const QString friendJid = QStringLiteral("friend@talk.zubbapp.example");
        // Puts two entries in the roster with different subscription states: 2 for the one whose
        // request gets answered below, 3 for the one already a contact.
        for (const auto& entry : {qMakePair(asking, 2), qMakePair(friendJid, 3)}) {
            nuvv::sim::RosterItem item;
            item.setJid(nuvv::sim::jid(entry.first).get());
            item.setGroup("Friends");
            item.setSubscriptionState(entry.second);
            engine->rosterItemChanged(&item, 900);
        }
        // Waits for the entry sent last before any click, since the outcome of a click depends on
        // the roster.
        QTRY_VERIFY(m_factory->talk()->isInRoster(friendJid));

        // Neither an existing contact nor an empty jid may lead to a subscription call.
        emit delegate->addContactClicked(friendJid);
        emit delegate->addContactClicked(QString());
        QVERIFY(nuvv::sim::engineCalls(engine, "sendSubscription").isEmpty());

        // Someone absent from the roster gets a new request, type 1 with the default message.
        // Someone in state 2 gets an answer, type 2 without a message. The calls are recorded in
        // click order, so index 0 is the request.
        emit delegate->addContactClicked(ann);
        emit delegate->addContactClicked(asking);
        const QList<nuvv::sim::EngineCall> sent = nuvv::sim::engineCalls(engine, "sendSubscription");
        QCOMPARE(sent.size(), 2);
        const QVariantMap request = sent.at(0).arguments.at(0).toMap();
        QCOMPARE(request.value("jid").toString(), ann);
        QCOMPARE(request.value("subscriptionType").toInt(), 1);
        QCOMPARE(request.value("message").toString(), talk::SubscriptionPrivate::defaultMessage());
        const QVariantMap answer = sent.at(1).arguments.at(0).toMap();
        QCOMPARE(answer.value("jid").toString(), asking);
        QCOMPARE(answer.value("subscriptionType").toInt(), 2);
        QVERIFY(answer.value("message").toString().isEmpty());
    }

    void avatarsOfUsersOnlyOpenProfiles()
    {
        MyZubbWidget card(m_factory->myZubbModel(), m_factory->myZubbController());
        auto* delegate = card.findChild<MyZubbDelegate*>();
        QSignalSpy profiles(&card, &MyZubbWidget::showContactDetails);
        // A jid whose name is a phone number has no profile: the cursor stays an arrow and a click
        // emits nothing. A user's jid, tried next, changes the cursor and emits the signal once.
        emit delegate->avatarEntered(QStringLiteral("+4366012345@talk.zubbapp.example"));
        QCOMPARE(card.cursor().shape(), Qt::ArrowCursor);
        emit delegate->avatarClicked(QStringLiteral("+4366012345@talk.zubbapp.example"));
        QCOMPARE(profiles.count(), 0);
        emit delegate->avatarEntered(ann);
        QCOMPARE(card.cursor().shape(), Qt::PointingHandCursor);
        emit delegate->avatarClicked(ann);
        QCOMPARE(profiles.count(), 1);
        QCOMPARE(profiles.first().first().toString(), ann);
        emit delegate->avatarExited(ann);
        QCOMPARE(card.cursor().shape(), Qt::ArrowCursor);
    }

    void screenshots()
    {
        CashoutWidget cashout;
        cashout.setCashoutValue(QStringLiteral("12.50"));
        cashout.setFixedSize(684, 50);
        InequalityWidget inequality;
        inequality.setFixedSize(336, 180);
        // The casts give both pointers one type, without which the braced list wouldn't compile.
        // Both cards are exposed before either is captured.
        for (QWidget* card : {static_cast<QWidget*>(&cashout), static_cast<QWidget*>(&inequality)}) {
            card->show();
            QVERIFY(QTest::qWaitForWindowExposed(card));
        }
        QVERIFY(!NuvvTest::saveScreenshot(&cashout, QStringLiteral("cashout-card")).isEmpty());
        QVERIFY(!NuvvTest::saveScreenshot(&inequality, QStringLiteral("inequality-card")).isEmpty());
    }

private:
    std::unique_ptr<Factory> m_factory;
    NuvvTest::UrlCatcher m_catcher;
    // The unread count the service reports, read by the handler set up in initTestCase.
    int m_unread = 0;
};

NUVV_TEST_MAIN(TestHomePageCards)
#include "tst_homepagecards.moc"
