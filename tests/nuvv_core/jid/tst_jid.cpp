/*
 * Pins down how the helpers of talk/jid.h build chat addresses, take them apart and classify them.
 * A slot whose name ends in _data fills a table, and Qt Test then runs the slot it is named after
 * once per row. Addresses at the service are put together from domain, taken from
 * chatServiceDomain(), so the expectations follow whatever domain is in force.
 */
#include "testmain.h"
#include "talk/jid.h"

using namespace talk;

class TestJid : public QObject
{
    Q_OBJECT

    const QString domain = chatServiceDomain();

private slots:
    void makeJid_data()
    {
        QTest::addColumn<QString>("text");
        // The kind travels as an int and is cast back in makeJid(), so the enum needs no metatype
        // declaration.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("user name") << "alice" << int(JidDomain::Service) << "alice@" + domain;
        QTest::newRow("empty") << "" << int(JidDomain::Service) << "@" + domain;
        // Text that already holds an address keeps its own domain and loses what follows the first
        // slash, so the service's domain is not appended.
        QTest::newRow("jid with resource") << "bob@x.org/desk/1" << int(JidDomain::Service) << "bob@x.org";
        QTest::newRow("call forward") << "123" << int(JidDomain::CallForward) << "123@callforward." + domain;
        QTest::newRow("conference") << "room" << int(JidDomain::Conference) << "room@conference." + domain;
    }

    void makeJid()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QString, expected);
        // The talk:: is needed: inside the class the slot of the same name hides the function.
        QCOMPARE(talk::makeJid(text, JidDomain(kind)), expected);
    }

    void unknownDomainKindIsEmpty() { QCOMPARE(jidDomain(JidDomain(7)), QString()); }

    void nodeAndResource()
    {
        QCOMPARE(jidNode(QStringLiteral("a@b/c")), QStringLiteral("a"));
        QCOMPARE(jidNode(QStringLiteral("plain")), QStringLiteral("plain"));
        QCOMPARE(jidResource(QStringLiteral("a@b")), QString());
        QCOMPARE(jidResource(QStringLiteral("a@b/r1/r2")), QStringLiteral("r1/r2"));
    }

    void phoneNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("plus alone") << "+" << true;
        QTest::newRow("international") << "+4915112345" << true;
        QTest::newRow("digits") << "0049" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("space among digits") << "123 456" << false;
        QTest::newRow("plus later") << "12+3" << false;
        QTest::newRow("two plus") << "++1" << false;
    }

    void phoneNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(isPhoneNumber(text), expected);
    }

    void classification()
    {
        // Digits before the @ do not make a phone number by themselves; with the conference domain
        // the address counts as a conference only.
        const QString conferenceDigits = QStringLiteral("12345@conference.") + domain;
        QVERIFY(isConferenceJid(conferenceDigits));
        QVERIFY(!isPhoneNumberJid(conferenceDigits));
        QVERIFY(isPhoneNumberJid(QStringLiteral("+12345@") + domain));
        QVERIFY(!isUserJid(QStringLiteral("12345@") + domain));
        QVERIFY(!isUserJid(conferenceDigits));
        QVERIFY(isUserJid(userJid(QStringLiteral("alice"))));
        QVERIFY(!isUserJid(QStringLiteral("alice@elsewhere.org")));
        QVERIFY(isCallForwardJid(callForwardJid(QStringLiteral("44"))));
        QVERIFY(!isServiceJid(QString()));
        QVERIFY(isServiceJid(conferenceDigits));
        QVERIFY(!isServiceJid(QStringLiteral("alice@elsewhere.org")));
    }
};

NUVV_TEST_GUILESS_MAIN(TestJid)
#include "tst_jid.moc"
