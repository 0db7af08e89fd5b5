/*
 * Tests how the phone book is put together from the user's own account, service accounts, the
 * engine's contact infos and its address book. The table-driven part calls
 * Factory::buildPhoneBook() directly and checks its three results: the entry per JID, the index
 * from number to JID, and the flat list of numbers. The remaining tests go through a Factory, once
 * before anything is built and once signed in, where address book updates must lead to a rebuild
 * and a signal. Results are sorted before comparing, so their order is left open while repeated
 * numbers still count.
 */
#include "testmain.h"
#include "signedin.h"

#include "backend/account.h"
#include "talk/contactinfo.h"
#include "talk/field.h"

#include <QSignalSpy>

namespace {

using Accounts = QHash<QString, Backend::Account>;
using Contacts = QHash<QString, talk::ContactInfo>;

const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString bob = QStringLiteral("bob@talk.zubbapp.example");
const QString carol = QStringLiteral("carol@talk.zubbapp.example");
const QString me = QStringLiteral("me@talk.zubbapp.example");

Backend::Account account(const QString& jid, const QStringList& numbers)
{
    Backend::Account account;
    account.setUsername(jid);
    QList<Backend::Account::Phone> phones;
    for (const QString& number : numbers)
        phones.append({number, Backend::Account::PhoneType::MOBILE, true});
    account.setPhones(phones);
    return account;
}

// A contact with one number under each of the given phone codes, in turn.
talk::ContactInfo contact(const QString& jid, const QStringList& numbers)
{
    // The code is picked by i % 4, so two numbers become a mobile and a home number, and a fifth
    // would be mobile again.
    static const int codes[] = {talk::Field::MobilePhoneCode, talk::Field::HomePhoneCode,
                                talk::Field::OfficePhoneCode, talk::Field::OtherPhoneCode};
    talk::ContactInfo contact(jid);
    for (int i = 0; i < numbers.size(); ++i) {
        talk::Field field(codes[i % 4]);
        field.setValue(numbers.at(i));
        contact.addField(field);
    }
    return contact;
}

// Sorted but not made unique: a number held by two fields shows up twice.
QStringList phoneValues(const QList<talk::Field>& fields)
{
    QStringList values;
    for (const talk::Field& field : fields)
        values << field.value();
    values.sort();
    return values;
}

} // namespace

class TestPhoneBook : public QObject
{
    Q_OBJECT

private slots:
    void build_data()
    {
        QTest::addColumn<Backend::Account>("own");
        QTest::addColumn<Accounts>("accounts");
        QTest::addColumn<Contacts>("contactInfos");
        QTest::addColumn<Contacts>("addressBook");
        QTest::addColumn<QString>("jid");
        QTest::addColumn<QStringList>("backendPhones");
        QTest::addColumn<QStringList>("jabberPhones");
        // Number to the JID the index gives it.
        QTest::addColumn<QVariantMap>("index");
        QTest::addColumn<QStringList>("numbers");

        QTest::newRow("own account under its user name")
            << account(me, {"491701"}) << Accounts() << Contacts() << Contacts() << me << QStringList{"491701"}
            << QStringList() << QVariantMap{{"491701", me}} << QStringList{"491701"};
        // The two sources stay apart in the entry, as backend and jabber phones, but both lead to
        // the same JID in the index.
        QTest::newRow("service account gains the engine's numbers")
            << Backend::Account() << Accounts{{bob, account(bob, {"4930"})}} << Contacts{{bob, contact(bob, {"4940"})}}
            << Contacts() << bob << QStringList{"4930"} << QStringList{"4940"}
            << QVariantMap{{"4930", bob}, {"4940", bob}} << QStringList{"4930", "4940"};
        // For one JID the address book replaces the contact info in the entry, so only "222" is
        // left there. The replaced "111" still finds her through the index and stays in the list
        // of numbers.
        QTest::newRow("address book over contact info")
            << Backend::Account() << Accounts() << Contacts{{anna, contact(anna, {"111"})}}
            << Contacts{{anna, contact(anna, {"222"})}} << anna << QStringList() << QStringList{"222"}
            << QVariantMap{{"111", anna}, {"222", anna}} << QStringList{"111", "222"};
        // Bob's entry keeps "333", but the index has room for one JID per number and the address
        // book is entered after the accounts, so it names Carol. The list holds the number once
        // per source.
        QTest::newRow("last writer keeps a shared number")
            << Backend::Account() << Accounts{{bob, account(bob, {"333"})}} << Contacts()
            << Contacts{{carol, contact(carol, {"333"})}} << bob << QStringList{"333"} << QStringList()
            << QVariantMap{{"333", carol}} << QStringList{"333", "333"};
        QTest::newRow("every number of a contact")
            << Backend::Account() << Accounts() << Contacts()
            << Contacts{{anna, contact(anna, {"301234", "49301234"})}} << anna << QStringList()
            << QStringList{"301234", "49301234"}
            << QVariantMap{{"301234", anna}, {"49301234", anna}} << QStringList{"301234", "49301234"};
        // Entries with an empty JID are left out whichever source they come from, with their
        // numbers. Bob has a JID but no number and adds nothing either.
        QTest::newRow("nobody signed in, no JID, no number")
            << account(QString(), {"555"}) << Accounts{{QString(), account(QString(), {"666"})}}
            << Contacts{{bob, contact(bob, {})}} << Contacts{{QString(), contact(QString(), {"777"})}} << bob
            << QStringList() << QStringList() << QVariantMap() << QStringList();
    }

    void build()
    {
        QFETCH(Backend::Account, own);
        QFETCH(Accounts, accounts);
        QFETCH(Contacts, contactInfos);
        QFETCH(Contacts, addressBook);
        QFETCH(QString, jid);
        QFETCH(QVariantMap, index);

        const PhoneBook book = Factory::buildPhoneBook(own, accounts, contactInfos, addressBook);
        // value() gives a default PhoneInfo for a JID that is missing, so rows that expect no
        // phones work without a special case.
        const talk::PhoneInfo info = book.phoneBook.value(jid);
        QTEST(phoneValues(info.backendPhones()), "backendPhones");
        QTEST(phoneValues(info.jabberPhones()), "jabberPhones");
        QVERIFY(!book.phoneBook.contains(QString()));
        QVariantMap builtIndex;
        // Copied whole, so the comparison also fails on a number the index should not have.
        for (auto it = book.phoneNumberIndex.cbegin(); it != book.phoneNumberIndex.cend(); ++it)
            builtIndex.insert(it.key(), it.value());
        QCOMPARE(builtIndex, index);
        QStringList numbers = book.numbers;
        numbers.sort();
        QTEST(numbers, "numbers");
    }

    void emptyBeforeTheFirstBuild()
    {
        // Never signed in, so no phone book has been built: every lookup must answer with
        // something empty, for known-looking and empty keys alike.
        Factory factory;
        QVERIFY(factory.phoneInfo(anna).id().isEmpty());
        QVERIFY(factory.phoneInfo(QString()).isEmpty());
        QVERIFY(factory.phoneInfoForNumber(QStringLiteral("111")).isEmpty());
        QVERIFY(factory.phoneInfoForNumber(QString()).isEmpty());
        QVERIFY(factory.phoneBookNumbers().isEmpty());
    }

    // The engine's address book reaches the phone book: a number that two fields hold
    // is announced twice and listed once, and only the number as written finds the contact.
    void addressBookChangesRebuildIt()
    {
        std::unique_ptr<Factory> factory = NuvvTest::signedInFactory(me);
        QVERIFY(factory);
        // Must be in place before the first update, or the signal for it could be missed.
        QSignalSpy changed(factory.get(), &Factory::phoneBookChanged);
        factory->talk()->updateAddressBookItem(contact(anna, {"49301234", "4940"}));
        QVERIFY(changed.wait(10000));
        factory->talk()->updateAddressBookItem(contact(bob, {"4940"}));
        // Polls the result instead of counting signals, as only the state after Bob's update
        // matters.
        QTRY_COMPARE(phoneValues(factory->phoneInfo(bob).jabberPhones()), QStringList{"4940"});
        // Anna and Bob both hold "4940"; the test leaves open which of them the index names.
        QVERIFY((QStringList{anna, bob}).contains(factory->phoneInfoForNumber(QStringLiteral("4940")).id()));

        // The last signal carries the complete list of numbers, not just the ones that changed.
        QStringList announced = changed.last().first().toStringList();
        announced.sort();
        QCOMPARE(announced, (QStringList{"49301234", "4940", "4940"}));
        QStringList listed = factory->phoneBookNumbers();
        listed.sort();
        QCOMPARE(listed, (QStringList{"49301234", "4940"}));
        QCOMPARE(factory->phoneInfoForNumber(QStringLiteral("49301234")).id(), anna);
        // The lookup does not strip signs and blanks: the same number in written form finds
        // nobody.
        QVERIFY(factory->phoneInfoForNumber(QStringLiteral("+49 30 1234")).isEmpty());
        QCOMPARE(phoneValues(factory->phoneInfo(anna).jabberPhones()), (QStringList{"49301234", "4940"}));
    }
};

NUVV_TEST_MAIN(TestPhoneBook)
#include "tst_phonebook.moc"
