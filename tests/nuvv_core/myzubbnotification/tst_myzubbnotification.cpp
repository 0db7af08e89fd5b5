/*
 * Tests how a page of notifications is read from the service's JSON and written back. Reading
 * takes the counts from decimal texts and draws each notification's user and level out of its
 * content, which is XML for some types and a bare name for others. Writing puts these extracted
 * values in the place of the content, so a page read back from its own JSON form no longer gives
 * all of them. Own feathers without a name belong to the signed-in user, so each test starts with
 * a signed-in factory. The rest checks the names of group, type and status values.
 */
#include "testmain.h"
#include "signedin.h"
#include "jsonfixture.h"
#include "backend/myzubbnotification.h"
#include "talk/jid.h"

#include <QJsonArray>

#include <memory>
#include <thread>

using Item = Backend::MyZubbNotificationItem;
using Group = Item::Group;
using Type = Item::Type;

namespace {

const QString ownJid = QStringLiteral("me@talk.zubbapp.example");

Backend::MyZubbNotification fixturePage()
{
    // The tests address the eight notifications of the fixture by index, each one standing for a
    // case of its own, so their order in the file matters.
    Backend::MyZubbNotification page;
    page.fromJson(NuvvTest::jsonFixture(QStringLiteral("notifications.json")).object());
    return page;
}

QJsonObject writtenNotification(const Backend::MyZubbNotification& page, int index)
{
    // An index outside the array gives an empty object and no error. The size check in
    // jsonFormReplacesContent() is what makes an empty result at index 6 mean something.
    return page.toJson().value(QLatin1String("notifications")).toArray().at(index).toObject();
}

} // namespace

class TestMyZubbNotification : public QObject
{
    Q_OBJECT

private slots:
    // The page takes the signed-in user from the engine wrapper of the service locator.
    void init()
    {
        m_factory = NuvvTest::signedInFactory(ownJid);
        QVERIFY(m_factory);
    }
    void cleanup() { m_factory.reset(); }

    void emptyPage()
    {
        const Backend::MyZubbNotification page;
        // -1 stands for a number that was not sent or could not be read. Such numbers are left out
        // on writing, so an untouched page gives an empty object.
        QCOMPARE(page.type(), 54);
        QCOMPARE(page.pageNumber(), -1);
        QCOMPARE(page.pageSize(), -1);
        QCOMPARE(page.globalCount(), -1);
        QCOMPARE(page.numberOfPages(), -1);
        QVERIFY(page.notifications().isEmpty());
        QCOMPARE(page.toJson(), QJsonObject());
    }

    void pageNumbersAreDecimalTexts_data()
    {
        QTest::addColumn<QJsonValue>("sent");
        QTest::addColumn<int>("read");
        QTest::newRow("text") << QJsonValue("3") << 3;
        // A negative number in a valid text is taken as it is; -1 is not a lower limit.
        QTest::newRow("negative text") << QJsonValue("-2") << -2;
        QTest::newRow("json number") << QJsonValue(3) << -1;
        QTest::newRow("no number") << QJsonValue("three") << -1;
        QTest::newRow("fraction") << QJsonValue("3.5") << -1;
        // This is 2^32. Cut down to 32 bits it would read as 0, a valid page number, so it has to
        // count as unreadable instead.
        QTest::newRow("beyond int") << QJsonValue("4294967296") << -1;
        QTest::newRow("null") << QJsonValue() << -1;
    }
    void pageNumbersAreDecimalTexts()
    {
        QFETCH(QJsonValue, sent);
        Backend::MyZubbNotification page;
        // All four numbers follow the same rule, so one value is tried on each of them at once.
        page.fromJson(QJsonObject{{"pageNumber", sent}, {"pageSize", sent}, {"globalCount", sent}, {"numberOfPages", sent}});
        QTEST(page.pageNumber(), "read");
        QTEST(page.pageSize(), "read");
        QTEST(page.globalCount(), "read");
        QTEST(page.numberOfPages(), "read");
    }

    void readsFeedPage()
    {
        const Backend::MyZubbNotification page = fixturePage();
        QCOMPARE(page.globalCount(), 8);
        QCOMPARE(page.numberOfPages(), 1);
        QCOMPARE(page.pageNumber(), 0);
        QCOMPARE(page.pageSize(), -1);

        const QList<Item> items = page.notifications();
        QCOMPARE(items.size(), 8);

        QCOMPARE(items[0].type(), Type::RegistrationFriendFeather);
        QCOMPARE(items[0].group(), Group::Registration);
        QCOMPARE(items[0].status(), Item::VIEWED);
        QCOMPARE(items[0].created(), Q_INT64_C(1798675200000));
        // The content holds the bare name; the getter returns the full JID made from it.
        QCOMPARE(items[0].userName(), talk::userJid(QStringLiteral("alice")));
        QCOMPARE(items[0].level(), QStringLiteral("LEVEL03"));

        // The content of an accepted invitation is the plain user name, not XML.
        QCOMPARE(items[1].type(), Type::RegistrationInvitationAccepted);
        QCOMPARE(items[1].status(), Item::NEW);
        QCOMPARE(items[1].userName(), talk::userJid(QStringLiteral("bob")));

        // Own feather: the signed-in user, unless the content names someone.
        QCOMPARE(items[2].status(), Item::UNKNOWN);
        QCOMPARE(items[2].userName(), ownJid);
        QCOMPARE(items[2].level(), QStringLiteral("LEVEL05"));
        QCOMPARE(items[3].userName(), talk::userJid(QStringLiteral("carol")));

        // Names are exact: other letter case is no table row and no status.
        QCOMPARE(items[4].type(), Type::None);
        QCOMPARE(items[4].group(), Group::None);
        // A status text that matches no name gives -1, which has no enumerator. That differs from
        // UNKNOWN, which item 6 gets although it carries no fields at all.
        QCOMPARE(int(items[4].status()), -1);
        QCOMPARE(items[4].created(), Q_INT64_C(0));
        QCOMPARE(items[4].userName(), talk::userJid(QStringLiteral("dave")));

        // Malformed XML: what came before the error is kept.
        QCOMPARE(items[5].type(), Type::TalkNewFriends);
        QCOMPARE(items[5].created(), Q_INT64_C(0));
        QCOMPARE(items[5].userName(), talk::userJid(QStringLiteral("erin")));
        QCOMPARE(items[5].level(), QString());

        QCOMPARE(items[6].type(), Type::None);
        QCOMPARE(items[6].status(), Item::UNKNOWN);
        QCOMPARE(items[6].userName(), QString());

        QCOMPARE(items[7].type(), Type::EarningsDaily);
        QCOMPARE(items[7].group(), Group::Earnings);
        // Earnings notifications concern no other person. The user stays empty and does not fall
        // back to the signed-in one, as it does for own feathers.
        QCOMPARE(items[7].status(), Item::UNKNOWN);
        QCOMPARE(items[7].userName(), QString());
    }

    void jsonFormReplacesContent()
    {
        const Backend::MyZubbNotification page = fixturePage();
        const QJsonObject json = page.toJson();
        QCOMPARE(json.value(QLatin1String("sort")), QJsonValue("created,desc"));
        QCOMPARE(json.value(QLatin1String("globalCount")), QJsonValue("8"));
        const QJsonArray written = json.value(QLatin1String("notifications")).toArray();
        QCOMPARE(written.size(), 8);
        for (const QJsonValue& value : written)
            QVERIFY(!value.toObject().contains(QLatin1String("content")));

        const QJsonObject feather = writtenNotification(page, 0);
        // Written as the bare name, while userName() returns a JID. Only the signed-in user, who
        // was not named in the content, is written as a full JID below.
        QCOMPARE(feather.value(QLatin1String("userName")), QJsonValue("alice"));
        QCOMPARE(feather.value(QLatin1String("level")), QJsonValue("LEVEL03"));
        QCOMPARE(feather.value(QLatin1String("id")), QJsonValue("n-1"));
        QCOMPARE(feather.value(QLatin1String("created")), QJsonValue("1798675200000"));

        QCOMPARE(writtenNotification(page, 1).value(QLatin1String("userName")), QJsonValue("bob"));
        QCOMPARE(writtenNotification(page, 2).value(QLatin1String("userName")), QJsonValue(ownJid));
        QCOMPARE(writtenNotification(page, 3).value(QLatin1String("userName")), QJsonValue("carol"));
        // An empty level is left out altogether, and so is the user of a type that has none.
        QVERIFY(!writtenNotification(page, 5).contains(QLatin1String("level")));
        QCOMPARE(writtenNotification(page, 6), QJsonObject());
        QVERIFY(!writtenNotification(page, 7).contains(QLatin1String("userName")));
    }

    void jsonFormDoesNotRestoreExtractedValues()
    {
        const Backend::MyZubbNotification page = fixturePage();
        Backend::MyZubbNotification again;
        // The JSON form no longer has the content, so there is nothing to extract from on the
        // second reading. Type and creation time have fields of their own and survive.
        again.fromBinaryData(page.toBinaryData());
        QCOMPARE(again.toJson(), page.toJson());
        QCOMPARE(again.globalCount(), 8);

        const QList<Item> items = again.notifications();
        QCOMPARE(items.size(), 8);
        QCOMPARE(items[0].type(), Type::RegistrationFriendFeather);
        QCOMPARE(items[0].created(), Q_INT64_C(1798675200000));
        QCOMPARE(items[0].userName(), QString());
        QCOMPARE(items[0].level(), QString());
        QCOMPARE(items[1].userName(), QString());
        QCOMPARE(items[2].userName(), ownJid);
        // This feather was carol's. Without the content it looks like one that names nobody, so
        // the getter now gives the signed-in user, while the JSON form still says "carol". Code
        // that needs the real name after such a round trip must read the JSON form.
        QCOMPARE(items[3].userName(), ownJid);
        // The names written into the JSON form survive reading it back.
        QCOMPARE(writtenNotification(again, 1).value(QLatin1String("userName")), QJsonValue("bob"));
        QCOMPARE(writtenNotification(again, 3).value(QLatin1String("userName")), QJsonValue("carol"));
    }

    void pageWithoutNotifications_data()
    {
        QTest::addColumn<QJsonObject>("sent");
        QTest::newRow("missing") << QJsonObject{{"pageNumber", "0"}};
        QTest::newRow("empty array") << QJsonObject{{"pageNumber", "0"}, {"notifications", QJsonArray()}};
        // An object in the place of the array counts as no notifications; its "content" must not
        // be taken for one. In all three cases the key is missing when the page is written.
        QTest::newRow("not an array") << QJsonObject{{"pageNumber", "0"}, {"notifications", QJsonObject{{"content", "x"}}}};
    }
    void pageWithoutNotifications()
    {
        QFETCH(QJsonObject, sent);
        Backend::MyZubbNotification page;
        page.fromJson(sent);
        QVERIFY(page.notifications().isEmpty());
        QCOMPARE(page.pageNumber(), 0);
        QCOMPARE(page.toJson(), (QJsonObject{{"pageNumber", "0"}}));
    }

    // Pages are read on pool threads.
    void ownFeatherReadOffTheGuiThread()
    {
        Backend::MyZubbNotification page;
        // The page is filled on the other thread and read here only after join(), so no lock is
        // needed. The signed-in user must be found from a thread that Qt did not start and that
        // runs no event loop.
        std::thread reader([&page] { page = fixturePage(); });
        reader.join();
        QCOMPARE(page.notifications().at(2).userName(), ownJid);
    }

    void ownFeatherWithoutSignedInUser()
    {
        // Takes away the signed-in user before the page is read. cleanup() resets the pointer once
        // more, which does nothing on an empty one.
        m_factory.reset();
        Backend::MyZubbNotification page;
        page.fromJson(QJsonObject{{"notifications", QJsonArray{QJsonObject{{"typeName", "Own Feather"}}}}});
        QCOMPARE(page.notifications().first().userName(), QString());
        // An own feather always has a user field, even an empty one, whereas an earnings
        // notification has no such key.
        QCOMPARE(writtenNotification(page, 0).value(QLatin1String("userName")), QJsonValue(QString()));
    }

    // An empty name must not turn into a JID of the bare service domain.
    void emptyUserNames_data()
    {
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QString>("content");
        QTest::newRow("empty invitation") << "Invitation Accepted" << "";
        // The blanks must be trimmed before the check for an empty name, or they would end up in a
        // JID.
        QTest::newRow("blank element") << "New Friends" << "<n><userName>   </userName></n>";
    }
    void emptyUserNames()
    {
        QFETCH(QString, typeName);
        QFETCH(QString, content);
        Backend::MyZubbNotification page;
        page.fromJson(QJsonObject{{"notifications", QJsonArray{QJsonObject{{"typeName", typeName}, {"content", content}}}}});
        QCOMPARE(page.notifications().first().userName(), QString());
        QCOMPARE(writtenNotification(page, 0).value(QLatin1String("userName")), QJsonValue(QString()));
    }

    void xmlExtraction_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("level");
        QTest::newRow("later element wins") << "<n><userName>a</userName><userName>b</userName></n>" << "b" << "";
        QTest::newRow("nested text") << "<n><userName><b>c</b></userName></n>" << "c" << "";
        QTest::newRow("entity") << "<n><userName>d&amp;e</userName></n>" << "d&e" << "";
        QTest::newRow("root element") << "<userName>f</userName>" << "f" << "";
        QTest::newRow("stops at second root") << "<userName>g</userName><level>LEVEL02</level>" << "g" << "";
        QTest::newRow("plain text") << "hello" << "" << "";
        // A value is taken when its element closes, so text cut off in the middle is dropped. In
        // the next row the level was closed before the unknown entity stopped the reader, so it is
        // kept, and the user is lost.
        QTest::newRow("unclosed level") << "<n><level>LEVEL01" << "" << "";
        QTest::newRow("undefined entity") << "<n><level>L1</level><userName>&bogus;</userName></n>" << "" << "L1";
    }
    void xmlExtraction()
    {
        QFETCH(QString, content);
        QFETCH(QString, userName);
        QFETCH(QString, level);
        Backend::MyZubbNotification page;
        // This type reads its content as XML and does not fall back to the signed-in user, so an
        // empty result shows that nothing was extracted.
        page.fromJson(QJsonObject{{"notifications", QJsonArray{QJsonObject{{"typeName", "Account Search"}, {"content", content}}}}});
        const Item item = page.notifications().first();
        QCOMPARE(item.userName(), userName.isEmpty() ? QString() : talk::userJid(userName));
        QCOMPARE(item.level(), level);
    }

    void groupNames_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("none") << 0 << QStringList();
        // 6 = 2 + 4: each bit names one group, and the names come in the order of the bits, lowest
        // first.
        QTest::newRow("talk and registration") << 6 << QStringList{"TALK", "REGISTRATION"};
        QTest::newRow("all") << int(Group::AllGroups) << QStringList{"SYSTEM", "TALK", "REGISTRATION", "EARNINGS"};
        // 0x30 sets bits 16 and 32, above the four groups. Unknown bits are passed over, so even
        // -1, with every bit set, gives just the four names.
        QTest::newRow("unknown bits only") << 0x30 << QStringList();
        QTest::newRow("every bit") << -1 << QStringList{"SYSTEM", "TALK", "REGISTRATION", "EARNINGS"};
    }
    void groupNames()
    {
        QFETCH(int, mask);
        QFETCH(QStringList, names);
        QCOMPARE(Item::groupNames(mask), names);
    }

    void typeNames_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("none") << 0 << QStringList();
        QTest::newRow("system") << 3 << QStringList{"Info System Message", "Critical System Message"};
        QTest::newRow("talk and registration") << int(Type::MyZubbTypes)
                                               << QStringList{"New Friends", "Account Search", "Own Feather",
                                                      "Invitation Accepted", "Friend Feather"};
        QTest::newRow("earnings") << (128 | 256 | 512) << QStringList{"DAILY_EARNINGS", "WEEKLY_EARNINGS", "MONTHLY_EARNINGS"};
    }
    void typeNames()
    {
        QFETCH(int, mask);
        QFETCH(QStringList, names);
        QCOMPARE(Item::typeNames(mask), names);
        // Ten types in all: two for the system, five for talk and registration, three for
        // earnings. This does not depend on the row and is simply repeated with each.
        QCOMPARE(Item::typeNames(int(Type::AllTypes)).size(), 10);
    }

    void statusName_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("name");
        QTest::newRow("new") << 0 << "NEW";
        QTest::newRow("viewed") << 1 << "VIEWED";
        QTest::newRow("unknown") << 2 << "UNKNOWN";
        // The first value past the known ones. It gives an empty name, as does -1, the value an
        // unrecognised status text is read as.
        QTest::newRow("none") << 3 << "";
        QTest::newRow("negative") << -1 << "";
    }
    void statusName()
    {
        QFETCH(int, status);
        QTEST(Item::statusName(status), "name");
    }

private:
    std::unique_ptr<Factory> m_factory;
};

// Nothing here needs pixmaps or a layout direction, so a main without a GUI is enough, unlike in
// the model's tests.
NUVV_TEST_GUILESS_MAIN(TestMyZubbNotification)
#include "tst_myzubbnotification.moc"
