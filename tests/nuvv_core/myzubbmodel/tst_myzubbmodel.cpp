/*
 * Tests the model of the notification feed from both of its ends. Some tests hand parsed pages
 * straight to updateData(); others let the controller send search requests to a test service and
 * wait for the rows to appear. One factory, with its session, accounts, roster and service, is
 * shared by all tests, while controller and model are built anew for each test. Further tests push
 * accounts and roster changes in through the factory's objects and check that rows already built
 * follow them. The creation time in milliseconds is what ties the tests together: it orders the
 * rows, tells a repeated notification and names the one to delete.
 */
#include "models/myzubbmodel.h"

#include "accountscontroller.h"
#include "backend/account.h"
#include "backend/myzubbnotification.h"
#include "myzubbcontroller.h"
#include "sessionmanager.h"
#include "settings/settings.h"
#include "signedin.h"
#include "support/core/contactfixture.h"
#include "talk/jid.h"
#include "talk/rosteritem.h"
#include "talk/talk.h"
#include "testmain.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>

using NuvvTest::LoggedRequest;
using NuvvTest::TestAnswer;
using NuvvTest::TestService;

namespace {

// The id is also written out in the two paths below. init() gives it to the controller, so a
// change here needs the same change there, or requests miss the handlers.
const QString kAccountId = QStringLiteral("4711");
const QString kSearchPath = QStringLiteral("/notifications/accounts/4711/search/notifications3");
const QString kDeletePrefix = QStringLiteral("/notifications/accounts/4711/notifications2/");

// One notification as the service sends it: numbers as texts, the person and level in
// XML content (an accepted invitation names the person plainly).
QJsonObject notification(qint64 created, const QString& typeName, const QString& user,
                         const QString& level = QString())
{
    QString content = user;
    if (typeName != QLatin1String("Invitation Accepted")) {
        // The two-argument arg() fills both places in one pass, so a "%2" inside a user name would
        // not be replaced again. Nothing is escaped for XML here: a name holding "<" or "&" would
        // break the content.
        content = QStringLiteral("<n><userName>%1</userName><level>%2</level></n>").arg(user, level);
    }
    // Status and group are the same for each type, also for types that belong to another group.
    // rowRoles() counts on these values when it expects status 0 and group 4.
    return QJsonObject{{"created", QString::number(created)},
                       {"status", "NEW"},
                       {"groupName", "REGISTRATION"},
                       {"typeName", typeName},
                       {"content", content}};
}

QJsonObject pageJson(int number, int pages, const QJsonArray& notifications)
{
    // The counts are sent as texts, as the service does, and follow from the arguments alone:
    // three pages give a globalCount of "6" even if the array holds one notification. The page
    // size of 2 comes back in fetchesThreePages(), which expects later requests to ask for it.
    return QJsonObject{{"pageNumber", QString::number(number)},
                       {"pageSize", "2"},
                       {"globalCount", QString::number(pages * 2)},
                       {"numberOfPages", QString::number(pages)},
                       {"notifications", notifications}};
}

Backend::MyZubbNotification page(int number, int pages, const QJsonArray& notifications)
{
    // The page goes through the real parser, so the model gets what a service answer would give
    // it, with user names turned into JIDs and levels taken out of the content.
    Backend::MyZubbNotification parsed;
    parsed.fromJson(pageJson(number, pages, notifications));
    return parsed;
}

QList<qlonglong> createdColumn(const QAbstractItemModel& model)
{
    // Reads the rows in the order a view would show them, so one comparison with a list checks
    // both which notifications are there and how they are sorted.
    QList<qlonglong> created;
    for (int row = 0; row < model.rowCount(); ++row)
        created << model.index(row, 0).data(MyZubbModel::CreatedRole).toLongLong();
    return created;
}

} // namespace

class TestMyZubbModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void repeatedPageAddsNoRows();
    void newestFirstAcrossPages();
    void emptyPageChangesNothing();
    void fetchesThreePages();
    void firstPageAskedAgainKeepsThePaging();
    void failureAllowsTheSamePageAgain();
    void rowRoles();
    void serviceTimesKeepAllTheirBits_data();
    void serviceTimesKeepAllTheirBits();
    void friendFeatherTexts();
    void namesAreText();
    void friendFeatherBodyIsolatesTheName();
    void levelLinks_data();
    void levelLinks();
    void rightToLeftBodies();
    void removalAlwaysSendsTheDeletion();
    void renameShowsInEveryRowAtOnce();
    void rosterChangeUpdatesTheFirstRowOfTheUser();
    void rosterAfterTheFeedGivesTheContactStates();
    void resetForgetsEverything();

private:
    TestService& service() { return NuvvTest::signInService(); }

    // Each member uses the one above it through a raw pointer. Members are destroyed from last to
    // first, so this order keeps the factory alive longest; cleanup() releases the other two in
    // the same order.
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<MyZubbController> m_controller;
    std::unique_ptr<MyZubbModel> m_model;
};

void TestMyZubbModel::initTestCase()
{
    // Makes file names starting with "qrc:" resolve to the compiled-in resources under ":/".
    QDir::addSearchPath(QStringLiteral("qrc"), QStringLiteral(":/"));
    QCoreApplication::setOrganizationName(QStringLiteral("ZubbApp"));
    // Failed requests are retried after scaled delays.
    qputenv("ZUBB_TIME_SCALE", "50");
    // Answers any page asked for as one of three, with a single notification whose time and name
    // come from the number: page 2 gives time 1002 and user "p2". Each page thus adds exactly one
    // row, and the row count tells how many pages have arrived. The page number must be sent as a
    // JSON number, since toInt() reads a text as 0.
    service().handle("POST", kSearchPath, [](const LoggedRequest& request) {
        const int asked = QJsonDocument::fromJson(request.body).object().value("pageNumber").toInt();
        const QJsonArray notifications{notification(1000 + asked, "New Friends", "p" + QString::number(asked))};
        return TestAnswer::withStatus(200, QJsonDocument(pageJson(asked, 3, notifications)).toJson());
    });
    service().handle("DELETE", kDeletePrefix, [](const LoggedRequest&) { return TestAnswer::withStatus(200); });
    m_factory = NuvvTest::initializedFactory();
    // A failure in initTestCase() makes Qt Test skip the test functions, so they need not check
    // the factory again.
    QVERIFY(m_factory);
    // Requests travel only on a connected session.
    m_factory->sessionManager()->setSessionState(SessionManager::Connected);
}

void TestMyZubbModel::init()
{
    // The service and its log outlive a single test. Without clearing, tests that count requests
    // or look at the first one would see those of earlier tests. Accounts also stay known in the
    // shared factory, which is why the tests that set names use users of their own: eve, rex and
    // tess.
    service().clearLog();
    m_controller = std::make_unique<MyZubbController>(m_factory->sessionManager());
    m_controller->setAccountId(kAccountId);
    m_model = std::make_unique<MyZubbModel>(m_factory->accountsController(), m_controller.get());
}

void TestMyZubbModel::cleanup()
{
    // The model was given a raw pointer to the controller, so it has to go first.
    m_model.reset();
    m_controller.reset();
}

void TestMyZubbModel::repeatedPageAddsNoRows()
{
    const QJsonArray notifications{notification(100, "New Friends", "ann"), notification(200, "New Friends", "ben")};
    m_model->updateData(page(0, 2, notifications), 0);
    QCOMPARE(m_model->rowCount(), 2);
    // A refresh brings the same page once more. Both creation times are already known, so the row
    // count must stay at 2.
    m_model->updateData(page(0, 2, notifications), 0);
    QCOMPARE(m_model->rowCount(), 2);
    // The same creation time is the same notification, whoever it names.
    m_model->updateData(page(1, 2, {notification(100, "New Friends", "cid")}), 1);
    QCOMPARE(m_model->rowCount(), 2);
}

void TestMyZubbModel::newestFirstAcrossPages()
{
    // Neither page is sorted, and the second holds both the newest time, 400, and one that belongs
    // between the first page's rows, 200. Appending pages, or sorting within a page only, would
    // fail the comparison below.
    m_model->updateData(page(0, 2, {notification(100, "New Friends", "ann"), notification(300, "New Friends", "ben")}), 0);
    m_model->updateData(page(1, 2, {notification(400, "New Friends", "cid"), notification(200, "New Friends", "dan")}), 1);
    QCOMPARE(createdColumn(*m_model), QList<qlonglong>({400, 300, 200, 100}));
    QCOMPARE(m_model->index(0, 0).data(MyZubbModel::UserRole).toString(), talk::userJid("cid"));
}

void TestMyZubbModel::emptyPageChangesNothing()
{
    m_model->updateData(page(0, 3, {notification(100, "New Friends", "ann")}), 0);
    // This is the last of the three pages, numbered from 0. If an empty page moved the paging on,
    // nothing would be left to fetch; as it does not, page 1 is still the next one. The second row
    // then comes from the service, with time 1001.
    m_model->updateData(page(2, 3, {}), 2);
    QCOMPARE(m_model->rowCount(), 1);
    QVERIFY(m_model->canFetchMore(QModelIndex()));
    m_model->fetchMore(QModelIndex());
    QVERIFY(QTest::qWaitFor([&] { return m_model->rowCount() == 2; }, 10000));
    QCOMPARE(QJsonDocument::fromJson(service().requests(kSearchPath).first().body).object().value("pageNumber").toInt(),
             1);
}

void TestMyZubbModel::fetchesThreePages()
{
    // Before any page has arrived the model does not know how many there are, so it offers no
    // fetching. A view that asks at once therefore sends nothing.
    QVERIFY(!m_model->canFetchMore(QModelIndex()));
    // The first page comes from the service locator's own request.
    m_controller->requestRecentNotificationMyZubb(20, 0, 15, 124);
    QVERIFY(QTest::qWaitFor([&] { return m_model->rowCount() == 1; }, 10000));

    // Page 0 is there, so the loop fetches pages 1 and 2 and waits for 2 and then 3 rows. While a
    // request is under way canFetchMore() must be false: views ask repeatedly while scrolling and
    // would otherwise request the same page twice. After page 2 of 3 it stays false for good.
    for (int next = 1; next <= 2; ++next) {
        QVERIFY(m_model->canFetchMore(QModelIndex()));
        m_model->fetchMore(QModelIndex());
        QVERIFY(!m_model->canFetchMore(QModelIndex()));
        QVERIFY(QTest::qWaitFor([&] { return m_model->rowCount() == next + 1; }, 10000));
    }
    QVERIFY(!m_model->canFetchMore(QModelIndex()));

    const QList<LoggedRequest> sent = service().requests(kSearchPath);
    QCOMPARE(sent.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject body = QJsonDocument::fromJson(sent.at(i).body).object();
        QCOMPARE(body.value("pageNumber").toInt(), i);
        // Later pages ask for the size the service reported.
        QCOMPARE(body.value("pageSize").toInt(), i == 0 ? 20 : 2);
        // The names come from the masks 15 and 124 given with the first request. 15 covers all
        // four groups, and 124 = 4 + 8 + 16 + 32 + 64 covers five types, leaving out the system
        // types (1 and 2) and the earnings types (128 and up). The later requests, sent by the
        // model, must use the same selection.
        QCOMPARE(body.value("groupNames").toArray().size(), 4);
        QCOMPARE(body.value("typeNames").toArray().size(), 5);
    }
    QCOMPARE(createdColumn(*m_model), QList<qlonglong>({1002, 1001, 1000}));
}

// The first page asked again (a refresh at a reconnect) while the model waits for its next
// one, and answered after it, moves the paging back to no page: the page after comes next.
void TestMyZubbModel::firstPageAskedAgainKeepsThePaging()
{
    m_controller->requestRecentNotificationMyZubb(20, 0, 15, 124);
    QVERIFY(QTest::qWaitFor([&] { return m_model->rowCount() == 1; }, 10000));
    // Created after the first page has arrived, so it counts just the two answers still to come:
    // page 1 for the model and page 0 for the refresh.
    QSignalSpy pages(m_controller.get(), &MyZubbController::myZubbRequestReceived);
    m_model->fetchMore(QModelIndex());
    m_controller->requestRecentNotificationMyZubb(20, 0, 15, 124);
    QVERIFY(QTest::qWaitFor([&] { return pages.count() == 2; }, 10000));
    // Times 1000 and 1001. The repeated page 0 brings 1000 again and adds nothing.
    QCOMPARE(m_model->rowCount(), 2);

    QVERIFY(m_model->canFetchMore(QModelIndex()));
    m_model->fetchMore(QModelIndex());
    QVERIFY(QTest::qWaitFor([&] { return m_model->rowCount() == 3; }, 10000));
    const QJsonObject last = QJsonDocument::fromJson(service().requests(kSearchPath).last().body).object();
    QCOMPARE(last.value("pageNumber").toInt(), 2);
}

void TestMyZubbModel::failureAllowsTheSamePageAgain()
{
    m_model->updateData(page(0, 3, {notification(100, "New Friends", "ann")}), 0);
    // No handler is registered for a path with this id, so the next request fails. The first page
    // was handed in directly and is not affected.
    m_controller->setAccountId(QStringLiteral("no such account"));
    QSignalSpy failed(m_controller.get(), &MyZubbController::myZubbRequestFailed);
    m_model->fetchMore(QModelIndex());
    QVERIFY(!m_model->canFetchMore(QModelIndex()));
    QVERIFY(failed.wait(15000));
    // The failure signal must end the waiting state. Without that, canFetchMore() would stay false
    // and the feed could never load past this page.
    QVERIFY(m_model->canFetchMore(QModelIndex()));
    QCOMPARE(m_model->rowCount(), 1);
}

void TestMyZubbModel::rowRoles()
{
    // The times fall from one entry to the next, so rows 0, 1 and 2 are the new friend, the
    // accepted invitation and the own feather, in the order written here.
    m_model->updateData(page(0, 1,
                             {notification(1700000000000, "New Friends", "ann", "LEVEL02"),
                              notification(1600000000000, "Invitation Accepted", "ben"),
                              notification(1500000000000, "Own Feather", "", "LEVEL05")}), 0);
    QCOMPARE(m_model->rowCount(), 3);
    QCOMPARE(m_model->objectName(), QStringLiteral("MyZubbModel"));
    QCOMPARE(m_model->sortRole(), int(MyZubbModel::CreatedRole));

    const QModelIndex friends = m_model->index(0, 0);
    QCOMPARE(friends.data(MyZubbModel::DateTimeRole).toDateTime(),
             QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC));
    // The two 4s are flags of different sets: the group is the "REGISTRATION" the service sent,
    // not one worked out from the type, and the type is that of "New Friends". Status 0 stands for
    // "NEW".
    QCOMPARE(friends.data(MyZubbModel::GroupRole).toInt(), 4);
    QCOMPARE(friends.data(MyZubbModel::TypeRole).toInt(), 4);
    QCOMPARE(friends.data(MyZubbModel::StatusRole).toInt(), 0);
    // No account is known for ann, so the title falls back to the user part of the JID. A
    // new-friends row says everything in its title and has no body at all.
    QCOMPARE(friends.data(MyZubbModel::TitleRole).toString(), QStringLiteral("ann"));
    QVERIFY(!friends.data(MyZubbModel::BodyRole).isValid());
    QCOMPARE(friends.data(MyZubbModel::LevelRole).toString(), QStringLiteral("LEVEL02"));
    QVERIFY(!friends.data(MyZubbModel::LevelPixmapRole).value<QPixmap>().isNull());
    QVERIFY(friends.data(MyZubbModel::LevelPixmapSizeRole).toSize().isValid());
    // No roster has been received yet. For this type the state is still set, to false, unlike the
    // types that carry none.
    QCOMPARE(friends.data(MyZubbModel::IsContactRole).toBool(), false);
    QCOMPARE(friends.data(MyZubbModel::IsPendingRole).toBool(), false);
    QVERIFY(!friends.data(MyZubbModel::AvatarRole).value<QPixmap>().isNull());
    QVERIFY(friends.data(MyZubbModel::AvatarSizeRole).toSize().height() == 44);
    // Views must not offer to edit a row. Code can still write to the items directly, as
    // rosterChangeUpdatesTheFirstRowOfTheUser() does.
    QVERIFY(!(m_model->flags(friends) & Qt::ItemIsEditable));

    const QModelIndex accepted = m_model->index(1, 0);
    QCOMPARE(accepted.data(MyZubbModel::TitleRole).toString(), QStringLiteral("ben"));
    QVERIFY(accepted.data(MyZubbModel::BodyRole).toString().contains(QStringLiteral("Is your Level 1 connection")));
    // The content of an accepted invitation is a bare name without a level, so the role is unset
    // rather than an empty pixmap.
    QVERIFY(!accepted.data(MyZubbModel::LevelPixmapRole).isValid());

    const QModelIndex own = m_model->index(2, 0);
    QCOMPARE(own.data(MyZubbModel::TitleRole).toString(), QStringLiteral("Congratulations!"));
    QVERIFY(own.data(MyZubbModel::BodyRole).toString().contains(QStringLiteral("You are awarded with <a href=")));
    QVERIFY(own.data(MyZubbModel::BodyRole).toString().contains(QStringLiteral(">the Pink Feather</a>.")));
}

// Creation times past 2^31 seconds reach the rows as the service sent them: the feed
// shows no date, but the time is the row's identity for removal.
void TestMyZubbModel::serviceTimesKeepAllTheirBits_data()
{
    QTest::addColumn<qint64>("created");
    QTest::addColumn<QDateTime>("when");
    QTest::newRow("2025") << qint64(1735905600000) << QDateTime(QDate(2025, 1, 3), QTime(12, 0), Qt::UTC);
    // 2147601600 s lies 117952 s past 2^31 = 2147483648, so seconds kept in a signed 32-bit number
    // would turn negative here and give a wrong date.
    QTest::newRow("2038, past 2^31 s") << qint64(2147601600000) << QDateTime(QDate(2038, 1, 20), QTime(12, 0), Qt::UTC);
    QTest::newRow("2100") << qint64(4116744000000) << QDateTime(QDate(2100, 6, 15), QTime(12, 0), Qt::UTC);
}

void TestMyZubbModel::serviceTimesKeepAllTheirBits()
{
    QFETCH(qint64, created);
    QFETCH(QDateTime, when);
    m_model->updateData(page(0, 1, {notification(created, "New Friends", "ann")}), 0);
    const QModelIndex row = m_model->index(0, 0);
    QCOMPARE(row.data(MyZubbModel::CreatedRole).toLongLong(), created);
    QCOMPARE(row.data(MyZubbModel::DateTimeRole).toDateTime(), when);
    // The row is looked up by its creation time. If the model had stored a shortened value, the
    // number the service knows would match no row and the count would stay at 1.
    m_model->removeNotification(created);
    QCOMPARE(m_model->rowCount(), 0);
}

void TestMyZubbModel::friendFeatherTexts()
{
    m_model->updateData(page(0, 1, {notification(100, "Friend Feather", "ann", "LEVEL03")}), 0);
    const QModelIndex row = m_model->index(0, 0);
    QCOMPARE(row.data(MyZubbModel::TitleRole).toString(), QStringLiteral("The Green Feather Awarded!"));
    const QString body = row.data(MyZubbModel::BodyRole).toString();
    // The name stands between U+2068 and U+2069, which keep its writing direction apart from the
    // sentence around it. LEVEL03 decides the rest: 20 people, the Green Feather and its colour,
    // in the title as well as in the body.
    QVERIFY2(body.contains(QStringLiteral("\u2068ann\u2069 successfully invited 20 people to ZubbApp and earned <a href=")),
             qPrintable(body));
    QVERIFY(body.contains(QStringLiteral("style=\"color:#74c31a; font-weight: bold;\">the Green Feather</a>.")));
}

void TestMyZubbModel::namesAreText()
{
    const QString jid = talk::userJid("eve");
    m_model->updateData(page(0, 1, {notification(100, "Friend Feather", "eve", "LEVEL01")}), 0);

    Backend::Account account(jid);
    account.setFirstName(QStringLiteral("<a href=x>y</a>"));
    m_factory->accountsController()->onRequestedAccountsReceived({{jid, account}}, 1);
    // The display name is plain text and must come out unescaped; escaping belongs to the body,
    // which is HTML. Only a first name is set, so trimmed() keeps the check independent of spaces
    // around it.
    QCOMPARE(m_model->index(0, 0).data(MyZubbModel::DisplayNameRole).toString().trimmed(),
             QStringLiteral("<a href=x>y</a>"));

    // Time 100 is known to the model, so without the reset the second page would add no row. The
    // new row is built with the account already there.
    m_model->reset();
    m_model->updateData(page(0, 1, {notification(100, "Friend Feather", "eve", "LEVEL01")}), 0);
    const QString body = m_model->index(0, 0).data(MyZubbModel::BodyRole).toString();
    // Escaped, the name shows as typed. Left as it is, it would become a working link inside the
    // notification's text.
    QVERIFY2(body.contains(QStringLiteral("dir=\"ltr\">\u2068&lt;a href=x&gt;y&lt;/a&gt;")), qPrintable(body));
    QVERIFY(!body.contains(QStringLiteral("<a href=x>")));
}

// A name that turns text around and breaks lines stays within itself in the body.
void TestMyZubbModel::friendFeatherBodyIsolatesTheName()
{
    const QString jid = talk::userJid("rex");
    Backend::Account account(jid);
    // U+202E turns the text after it around, so "exe.gnp" would be shown as "png.exe", and the
    // rest of the sentence could be turned with it. The line break in the last name is the second
    // way a name could spill over.
    account.setFirstName(QStringLiteral("Bob \u202Eexe.gnp"));
    account.setLastName(QStringLiteral("Berg\nline"));
    m_factory->accountsController()->onRequestedAccountsReceived({{jid, account}}, 2);
    m_model->updateData(page(0, 1, {notification(100, "Friend Feather", "rex", "LEVEL01")}), 0);
    const QString body = m_model->index(0, 0).data(MyZubbModel::BodyRole).toString();
    // Start and end are the isolating characters around the name, so the text between them is the
    // name as the body shows it. The two checks at the end look at the whole body, as neither
    // character may turn up anywhere.
    const int start = body.indexOf(QChar(0x2068));
    const int end = body.indexOf(QStringLiteral("\u2069 successfully invited"));
    QVERIFY2(start >= 0 && end > start, qPrintable(body));
    QVERIFY2(body.mid(start, end - start).startsWith(QStringLiteral("\u2068Bob ")), qPrintable(body));
    QVERIFY(!body.contains(QLatin1Char('\n')));
    QVERIFY(!body.contains(QChar(0x202E)));
}

void TestMyZubbModel::levelLinks_data()
{
    QTest::addColumn<QString>("text");
    // Each entry holds the colour and the link text, joined by the characters that end the style
    // attribute and the tag. The test takes them apart again.
    QTest::addColumn<QStringList>("links");

    QTest::newRow("at the start") << "LEVEL03 reached" << QStringList({"#74c31a\">the Green Feather"});
    QTest::newRow("two levels") << "from LEVEL01 to LEVEL08"
                                << QStringList({"#b6b9bf\">the Silver Feather", "#df0075\">the Zubb Hat"});
    // Neither is a known level: LEVEL09 has no feather and LEVEL0 lacks a digit. Such text must
    // pass through unchanged.
    QTest::newRow("no level") << "LEVEL09 and LEVEL0" << QStringList();
}

void TestMyZubbModel::levelLinks()
{
    QFETCH(QString, text);
    QFETCH(QStringList, links);
    // The address depends on the session and the language, so it is asked for instead of written
    // out. It is escaped because it stands in an HTML attribute, where "&" appears as "&amp;".
    const QString url = m_factory->sessionManager()
                            ->webPageUrl(SessionManager::InviteFeathers, m_factory->settings()->language())
                            .toString()
                            .toHtmlEscaped();
    QVERIFY(!url.isEmpty());

    const QString html = MyZubbModel::formatText(text);
    QVERIFY(html.startsWith(QStringLiteral("<p style=\"color:#444444;\" dir=\"ltr\">")));
    QVERIFY(html.endsWith(QStringLiteral("</p>")));
    QCOMPARE(html.count(QStringLiteral("<a href=\"") + url + "\" style=\"color:"), links.size());
    // For "#74c31a\">the Green Feather" the part before the quote is "#74c31a" and the part after
    // ">" is "the Green Feather". The style's remaining text is put between them, as it stands in
    // the finished link.
    for (const QString& link : links)
        QVERIFY2(html.contains(link.section('"', 0, 0) + "; font-weight: bold;\">" + link.section('>', 1)),
                 qPrintable(html));
    // Without a level the text is found unchanged. With a level at the very start, the link has to
    // follow the paragraph's opening tag directly.
    if (links.isEmpty())
        QVERIFY(html.contains(text));
    else if (text.startsWith(QLatin1String("LEVEL")))
        QVERIFY(html.contains(QStringLiteral("dir=\"ltr\"><a href=")));
}

void TestMyZubbModel::rightToLeftBodies()
{
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    m_model->updateData(page(0, 1, {notification(100, "Invitation Accepted", "ann"),
                                    notification(200, "Friend Feather", "ben", "LEVEL02")}), 0);
    // The direction is fixed when the body is built, so the rows still say "rtl" afterwards. It is
    // set back before the checks because it holds for the whole application and a failing QVERIFY
    // leaves the function at once, which would leave later tests running right to left.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    for (int row = 0; row < 2; ++row)
        QVERIFY(m_model->index(row, 0).data(MyZubbModel::BodyRole).toString().contains(QStringLiteral("dir=\"rtl\"")));
}

void TestMyZubbModel::removalAlwaysSendsTheDeletion()
{
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. A time that
    // passed through a double would become 9007199254740992, and the removal would miss the row or
    // ask the service for another notification.
    m_model->updateData(
        page(0, 1, {notification(100, "New Friends", "ann"), notification(9007199254740993, "New Friends", "ben")}), 0);

    m_model->removeNotification(9007199254740993);
    QCOMPARE(createdColumn(*m_model), QList<qlonglong>({100}));
    // The row is gone already, yet the call must still reach the service: two calls give two
    // requests, which the wait below counts.
    m_model->removeNotification(9007199254740993);
    QCOMPARE(m_model->rowCount(), 1);
    const QString path = kDeletePrefix + QStringLiteral("9007199254740993");
    QVERIFY(QTest::qWaitFor([&] { return service().requestCount(path) == 2; }, 10000));

    // The removed notification stays known: the service sending it again adds no row.
    m_model->updateData(page(0, 1, {notification(9007199254740993, "New Friends", "ben")}), 0);
    QCOMPARE(m_model->rowCount(), 1);
}

// A person renamed while the feed shows: every row of hers takes the new name in its
// title or body at once; another person's rows keep theirs.
void TestMyZubbModel::renameShowsInEveryRowAtOnce()
{
    const QString jid = talk::userJid("tess");
    Backend::Account before(jid);
    before.setFirstName(QStringLiteral("Tess"));
    before.setLastName(QStringLiteral("Old"));
    m_factory->accountsController()->onRequestedAccountsReceived({{jid, before}}, 3);
    // By time, rows 0 to 2 are tess's, one of each type that names a person, and row 3 belongs to
    // "tessa". Her name starts with the same letters, so matching users by prefix would rename her
    // too.
    m_model->updateData(page(0, 1, {notification(300, "New Friends", "tess"),
                                    notification(200, "Friend Feather", "tess", "LEVEL01"),
                                    notification(150, "Invitation Accepted", "tess"),
                                    notification(100, "New Friends", "tessa")}), 0);
    QCOMPARE(m_model->rowCount(), 4);
    QCOMPARE(m_model->index(0, 0).data(MyZubbModel::TitleRole).toString(), QStringLiteral("Tess Old"));

    Backend::Account after(jid);
    after.setFirstName(QStringLiteral("Tess"));
    after.setLastName(QStringLiteral("New"));
    m_factory->accountsController()->onRequestedAccountsReceived({{jid, after}}, 4);
    for (int row = 0; row < 3; ++row)
        QCOMPARE(m_model->index(row, 0).data(MyZubbModel::DisplayNameRole).toString(), QStringLiteral("Tess New"));
    QCOMPARE(m_model->index(0, 0).data(MyZubbModel::TitleRole).toString(), QStringLiteral("Tess New"));
    const QString body = m_model->index(1, 0).data(MyZubbModel::BodyRole).toString();
    QVERIFY2(body.contains(QStringLiteral("\u2068Tess New\u2069 successfully invited")), qPrintable(body));
    // This title names the feather and not the person, so the rename leaves it alone; the new name
    // shows in the body.
    QCOMPARE(m_model->index(1, 0).data(MyZubbModel::TitleRole).toString(), QStringLiteral("The Silver Feather Awarded!"));
    QCOMPARE(m_model->index(2, 0).data(MyZubbModel::TitleRole).toString(), QStringLiteral("Tess New"));
    QCOMPARE(m_model->index(3, 0).data(MyZubbModel::TitleRole).toString(), QStringLiteral("tessa"));
}

void TestMyZubbModel::rosterChangeUpdatesTheFirstRowOfTheUser()
{
    m_model->updateData(page(0, 1, {notification(300, "Invitation Accepted", "ann"),
                                    notification(200, "Invitation Accepted", "ann"),
                                    notification(100, "New Friends", "bob")}), 0);
    // Marks each role with a value that differs from what the model would set. A role that changes
    // afterwards was worked out again; one that keeps its mark was not touched.
    const QString stale = QStringLiteral("stale");
    for (int row = 0; row < m_model->rowCount(); ++row) {
        m_model->item(row)->setData(stale, MyZubbModel::BodyRole);
        m_model->item(row)->setData(true, MyZubbModel::IsContactRole);
        m_model->item(row)->setData(true, MyZubbModel::IsPendingRole);
    }

    emit m_factory->talk()->rosterItemAdded(talk::RosterItem(talk::userJid("ann")));
    const QModelIndex first = m_model->index(0, 0);
    QVERIFY(first.data(MyZubbModel::BodyRole).toString().contains(QStringLiteral("Is your Level 1 connection")));
    QCOMPARE(first.data(MyZubbModel::IsContactRole).toBool(), false);
    QCOMPARE(first.data(MyZubbModel::IsPendingRole).toBool(), false);
    // Both rows are ann's, but just the first one found is updated. The second keeps all its
    // marks.
    QCOMPARE(m_model->index(1, 0).data(MyZubbModel::BodyRole).toString(), stale);
    QCOMPARE(m_model->index(1, 0).data(MyZubbModel::IsContactRole).toBool(), true);

    // A new-friends row gets its contact state again, but no body.
    const talk::RosterItem bob(talk::userJid("bob"));
    emit m_factory->talk()->rosterItemUpdated(bob, bob);
    QCOMPARE(m_model->index(2, 0).data(MyZubbModel::BodyRole).toString(), stale);
    QCOMPARE(m_model->index(2, 0).data(MyZubbModel::IsContactRole).toBool(), false);

    // Nobody's row: nothing changes.
    emit m_factory->talk()->rosterItemRemoved(talk::RosterItem(talk::userJid("zed")));
    QCOMPARE(m_model->index(1, 0).data(MyZubbModel::IsPendingRole).toBool(), true);
}

// The first page usually comes before the roster: rows built without it are no contacts'
// rows, and the whole roster's arrival must set them right, not only single changes.
void TestMyZubbModel::rosterAfterTheFeedGivesTheContactStates()
{
    m_model->updateData(page(0, 1, {notification(400, "New Friends", "carol"),
                                    notification(300, "Invitation Accepted", "dave"),
                                    notification(200, "New Friends", "erin"),
                                    notification(100, "Own Feather", "", "LEVEL05")}), 0);
    for (int row = 0; row < 3; ++row)
        QCOMPARE(m_model->index(row, 0).data(MyZubbModel::IsContactRole).toBool(), false);

    // The roster enters at the engine's side, so it takes the whole way through the factory's Talk
    // object to the model. Emitting the Talk signal by hand, as the test above does, would leave
    // the roster itself empty.
    nuvv::ITalk* engine = NuvvTest::newestEngineSession();
    QVERIFY(engine);
    QSignalSpy received(m_factory->talk(), &talk::Talk::rosterReceived);
    nuvv::sim::List roster;
    // Covers three states: carol is a contact, dave is pending, and erin is missing from the
    // roster, so both of her flags stay false.
    roster.append(NuvvTest::rosterItem(talk::userJid("carol"), 3));
    nuvv::sim::RosterItem* asked = NuvvTest::rosterItem(talk::userJid("dave"), 0);
    asked->setPending(true);
    roster.append(asked);
    engine->rosterReceived(&roster, nullptr, nullptr, 4242);
    QTRY_VERIFY(!received.isEmpty());

    QCOMPARE(m_model->index(0, 0).data(MyZubbModel::IsContactRole).toBool(), true);
    QCOMPARE(m_model->index(0, 0).data(MyZubbModel::IsPendingRole).toBool(), false);
    QCOMPARE(m_model->index(1, 0).data(MyZubbModel::IsContactRole).toBool(), false);
    QCOMPARE(m_model->index(1, 0).data(MyZubbModel::IsPendingRole).toBool(), true);
    QCOMPARE(m_model->index(2, 0).data(MyZubbModel::IsContactRole).toBool(), false);
    QCOMPARE(m_model->index(2, 0).data(MyZubbModel::IsPendingRole).toBool(), false);
    // Other types carry no contact state.
    QVERIFY(!m_model->index(3, 0).data(MyZubbModel::IsContactRole).isValid());
}

void TestMyZubbModel::resetForgetsEverything()
{
    const QJsonArray notifications{notification(100, "New Friends", "ann")};
    m_model->updateData(page(0, 3, notifications), 0);
    QVERIFY(m_model->canFetchMore(QModelIndex()));
    m_model->reset();
    QCOMPARE(m_model->rowCount(), 0);
    // The paging is forgotten along with the rows, as in a new model. So are the known creation
    // times: the same notification gives a row again below, where a removed one would not.
    QVERIFY(!m_model->canFetchMore(QModelIndex()));
    m_model->updateData(page(0, 3, notifications), 0);
    QCOMPARE(m_model->rowCount(), 1);
}

// The tests load pixmaps and set the layout direction, which need a GUI application.
NUVV_TEST_MAIN(TestMyZubbModel)

#include "tst_myzubbmodel.moc"
