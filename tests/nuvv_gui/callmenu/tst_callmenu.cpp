/*
 * Checks which entries the call menu offers for a contact or a group, in what order, whether they
 * are enabled and what they request when triggered. Setup feeds one contact's numbers in from two
 * sources, the engine's address book and the service's account answer. The tests then build a menu
 * straight from the status controller and a jid and compare its actions. The factory and its
 * contacts are shared by the tests, and a presence set by one test is still there in the next.
 */
#include "testmain.h"

#include "hostiletexts.h"
#include "signedin.h"
#include "support/core/enginestatus.h"
#include "support/core/phonecontact.h"
#include "support/core/searchfixture.h"

#include "chat_v2/callmenu.h"

#include "accountscontroller.h"
#include "factory.h"
#include "statuscontroller.h"
#include "talk/field.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "util/formatting.h"

#include <QAction>
#include <QKeySequence>
#include <QScopeGuard>
#include <QTranslator>
#include <QSignalSpy>

namespace {

const QString me = QStringLiteral("olga@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString ben = QStringLiteral("ben@talk.zubbapp.example");
const QString group = QStringLiteral("g-91c2@conference.talk.zubbapp.example");

QStringList entryTexts(const CallMenu& menu)
{
    // A disabled entry gets " [off]" at its end, so one list of strings checks text, order and
    // state together.
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" [off]"));
    return texts;
}

// A language whose word for "Mobile" carries an "&".
class AmpersandTranslator : public QTranslator
{
public:
    // A QTranslator that has loaded no file reports itself empty, and installTranslator() refuses
    // an empty one; without this override the translation would never be used.
    bool isEmpty() const override { return false; }
    QString translate(const char*, const char* source, const char*, int) const override
    {
        // A null string means "not translated here", so other texts keep their usual wording. The
        // context is not looked at.
        return qstrcmp(source, "Mobile") == 0 ? QStringLiteral("Mobile & Co") : QString();
    }
};

} // namespace

class TestCallMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        // Taken right after signing in, while the newest session is still the one that belongs to
        // this factory.
        m_engine = NuvvTest::newestEngineSession();
        NuvvTest::receiveRoster(m_engine, {{anna}, {ben}}, 10);

        // Anna: two engine numbers (one bare, one without a code, one empty) and one from the service.
        talk::ContactInfo contact = NuvvTest::contactWithPhone(anna, QStringLiteral("4930123456"));
        talk::Field office(talk::Field::OfficePhoneCode);
        office.setValue(QStringLiteral("+441234567"));
        contact.addField(office);
        // This field has no value, and the expected lists in entries_data have no entry for it.
        talk::Field empty(talk::Field::HomePhoneCode);
        contact.addField(empty);
        m_factory->talk()->updateAddressBookItem(contact);
        // Hands the account to the controller directly, as if the service had answered a request.
        m_factory->accountsController()->onRequestedAccountsReceived(
            {{anna, NuvvTest::namedAccount(anna, QStringLiteral("Anna"), QStringLiteral("Berg"), {"+4930111122"})}},
            1);
        // Both sources must have arrived before the tests start: entries_data reads the first
        // service number to learn its code, and an empty list would give it a default field with
        // the wrong label.
        QTRY_VERIFY_WITH_TIMEOUT(m_factory->phoneInfo(anna).backendPhones().size() == 1 &&
                                     m_factory->phoneInfo(anna).jabberPhones().size() >= 2,
                                 10000);
    }

    void cleanupTestCase()
    {
        m_factory.reset();
    }

    void entries_data()
    {
        QTest::addColumn<QString>("jid");
        QTest::addColumn<int>("presence");
        QTest::addColumn<bool>("onMobile");
        QTest::addColumn<QStringList>("entries");
        // Engine numbers first, then the service's; a bare number gains its "+".
        const int serviceCode = m_factory->phoneInfo(anna).backendPhones().value(0).fieldCode();
        // The office number comes before the mobile one although it was added to the contact
        // later, so the menu's order is not the order of adding.
        const QStringList annaNumbers{QStringLiteral("+441234567 (Office)"), QStringLiteral("+4930123456 (Mobile)"),
                                      QStringLiteral("+4930111122 (%1)").arg(talk::Field::codeLabel(serviceCode))};
        QTest::newRow("group") << group << 0 << false << QStringList{QStringLiteral("Free call")};
        QTest::newRow("offline contact") << anna << 0 << false
                                         << QStringList{QStringLiteral("Free call [off]")} + annaNumbers;
        // The presence is 0 as in the row above; only the time on mobile differs, and that alone
        // enables the free call.
        QTest::newRow("offline, once on mobile")
            << anna << 0 << true << QStringList{QStringLiteral("Free call")} + annaNumbers;
        QTest::newRow("online contact") << anna << 5 << false << QStringList{QStringLiteral("Free call")} + annaNumbers;
        // Ben is in the roster but has no numbers, so the disabled free call is his whole menu.
        QTest::newRow("stranger") << ben << 0 << false << QStringList{QStringLiteral("Free call [off]")};
    }

    void entries()
    {
        QFETCH(QString, jid);
        QFETCH(int, presence);
        QFETCH(bool, onMobile);
        QFETCH(QStringList, entries);
        // A group is given no status; its free call is expected to be enabled without one.
        if (!talk::isConferenceJid(jid)) {
            const std::unique_ptr<nuvv::sim::Status> status(NuvvTest::engineStatus(
                jid + QStringLiteral("/desk"), presence, 0, {}, QString(), onMobile ? QDateTime::currentDateTimeUtc() : QDateTime()));
            m_engine->presenceChanged(status.get());
            QTRY_COMPARE(m_factory->statusController()->status(jid).status().presence(), presence);
        }

        // The menu is built only now, with the presence in the controller, because its entries are
        // compared straight after construction.
        CallMenu menu(m_factory->statusController(), jid);

        QCOMPARE(menu.objectName(), QStringLiteral("CallMenu"));
        QCOMPARE(entryTexts(menu), entries);
    }

    void numbersCallTheSipDomain()
    {
        // Needs the presence that the last row for this contact in entries() left behind: Qt Test
        // runs the slots in the order of declaration, and a disabled free call would ignore
        // trigger().
        CallMenu menu(m_factory->statusController(), anna);
        QSignalSpy requests(&menu, &CallMenu::callRequest);
        const QList<QAction*> entries = menu.actions();
        QVERIFY(entries.size() >= 2);

        // Entry 1 is the first number and entry 0 the free call. The number must ask for
        // number@domain, the free call for the plain jid.
        entries.at(1)->trigger();
        entries.at(0)->trigger();

        const QString domain = m_factory->mediaEngine()->sipDomain();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).at(0).toString(), QStringLiteral("+441234567@") + domain);
        QCOMPARE(requests.at(1).at(0).toString(), anna);
    }

    void numbersShowAsTyped_data()
    {
        NuvvTest::addHostileTextRows();
    }

    // Whatever an address book holds as a number reaches the menu as the dialable number the
    // phone book keeps, shown literally: no markup, no letter taken as the entry's shortcut.
    void numbersShowAsTyped()
    {
        QFETCH(QString, text);
        static int contacts = 0;
        // Every row gets a jid of its own (numbered1, numbered2 and so on), so the wait below
        // cannot be met by a number from an earlier row.
        const QString jid = QStringLiteral("numbered%1@talk.zubbapp.example").arg(++contacts);
        m_factory->talk()->updateAddressBookItem(NuvvTest::contactWithPhone(jid, text));
        QTRY_VERIFY_WITH_TIMEOUT(!m_factory->phoneInfo(jid).jabberPhones().isEmpty(), 10000);
        // The expected entry is built from the number as stored, since the phone book may have
        // changed the text it was given.
        const QString kept = m_factory->phoneInfo(jid).jabberPhones().first().value();
        CallMenu menu(m_factory->statusController(), jid);
        const QList<QAction*> entries = menu.actions();
        QCOMPARE(entries.size(), 2);
        const QString entry = entries.at(1)->text();
        QCOMPARE(NuvvTest::shownWithoutShortcutMarks(entry),
                 Util::addInternationalPrefix(kept) + QStringLiteral(" (Mobile)"));
        // A single "&" before a letter would make that letter a shortcut; to show one literally,
        // the action's text has to hold "&&".
        QVERIFY(QKeySequence::mnemonic(entry).isEmpty());
    }

    // A label with "&" (as a translation may have) shows it and marks no shortcut.
    void ampersandsInEntriesShow()
    {
        AmpersandTranslator translator;
        QCoreApplication::installTranslator(&translator);
        // Runs on an early return from a failed check as well, and before the translator is
        // destroyed, because it is declared after it.
        const auto removed = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });
        // Built after the translator is installed, so that the label of the mobile number is
        // looked up through it.
        CallMenu menu(m_factory->statusController(), anna);
        QStringList shown;
        for (const QAction* action : menu.actions()) {
            QVERIFY(QKeySequence::mnemonic(action->text()).isEmpty());
            shown << NuvvTest::shownWithoutShortcutMarks(action->text());
        }
        QVERIFY2(shown.contains(QStringLiteral("+4930123456 (Mobile & Co)")), qPrintable(shown.join(QLatin1Char('|'))));
    }

private:
    std::unique_ptr<Factory> m_factory;
    // Borrowed from the simulated engine, not owned; it is not to be used once the factory is
    // gone.
    nuvv::ITalk* m_engine = nullptr;
};

NUVV_TEST_MAIN(TestCallMenu)
#include "tst_callmenu.moc"
