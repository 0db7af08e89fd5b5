/*
 * Checks how address-book fields, contacts and telephone lists behave when filled by hand, from
 * simulated engine items, from a service account or from JSON. A field's numeric code decides its
 * type, label and whether its value is normalized; a contact files fields by code, and a PhoneInfo
 * joins the telephones of a contact with those of an account. Several tests write an object to
 * JSON, read it into a fresh one and compare the two JSON forms. The tests share no objects, so
 * they can run alone or in any order.
 */
#include "testmain.h"
#include "backend/account.h"
#include "talk/contactinfo.h"
#include "talk/field.h"
#include "talk/phoneinfo.h"

#include "sim/addressbookitem.h"
#include "sim/contactinfo.h"
#include "sim/field.h"
#include "util/formatting.h"
#include "sim/jid.h"

#include <QJsonArray>
#include <QUuid>

using talk::ContactInfo;
using talk::Field;
using talk::PhoneInfo;

namespace {

// The bare address, without a resource. One test appends "/desk" and expects the contact's id to
// be this string again.
const QString anna = QStringLiteral("anna@talk.zubbapp.example");

// One row of engine data. The order of the members is the order of the braces in
// contactFromEngineAddressBook(): code, value, id, name, type.
struct EngineField
{
    int code;
    const char* value;
    const char* id;
    const char* name;
    int type;
};

// The engine field lives for one turn of the loop, so this relies on addField() taking what it
// needs from the pointer before it returns. Fields are added in list order, which the tests use to
// tell earlier from later ones.
void addEngineFields(nuvv::IAddressBookItem* item, const QList<EngineField>& fields)
{
    for (const EngineField& wanted : fields) {
        nuvv::sim::Field field;
        field.setCode(wanted.code);
        field.setValue(wanted.value);
        field.setId(wanted.id);
        field.setName(wanted.name);
        field.setType(wanted.type);
        item->addField(&field);
    }
}

// The code is given first because it decides how setValue() stores the text: "555 0109" under code
// 9 is kept as "5550109". setId() replaces the id that the constructor with a code generates, so
// tests can look the field up by a known one.
Field textField(int code, const QString& value, const QString& id)
{
    Field field(code);
    field.setId(id);
    field.setValue(value);
    return field;
}

// Keeps the order of the fields, so comparing the result checks the sorting as well as the
// content.
QStringList values(const QList<Field>& fields)
{
    QStringList result;
    for (const Field& field : fields)
        result.append(field.value());
    return result;
}

// QUuid::fromString() also takes text without braces, hence the separate check of the first
// character. Malformed text parses to a null UUID and is refused.
bool isBracedUuid(const QString& text)
{
    return text.startsWith(QLatin1Char('{')) && !QUuid::fromString(text).isNull();
}

} // namespace

class TestAddressBook : public QObject
{
    Q_OBJECT

private slots:
    // Gives type and default label for each code. In these rows 8 to 14 and 20 are telephones of
    // type 7, while the e-mail codes 21 to 24 share type 1 with the names and notes, so the type
    // alone does not tell an e-mail from a name.
    void newFieldOfCode_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("label");
        QTest::newRow("first name") << 1 << 1 << "";
        QTest::newRow("5") << 5 << 4 << "";
        QTest::newRow("6") << 6 << 4 << "";
        QTest::newRow("7") << 7 << 4 << "";
        QTest::newRow("mobile") << 8 << 7 << "Mobile";
        QTest::newRow("mobile home") << 9 << 7 << "Mobile home";
        QTest::newRow("mobile work") << 10 << 7 << "Mobile work";
        QTest::newRow("mobile other") << 11 << 7 << "Mobile other";
        QTest::newRow("other phone 12") << 12 << 7 << "Other";
        QTest::newRow("home phone") << 13 << 7 << "Home";
        QTest::newRow("office phone") << 14 << 7 << "Office";
        QTest::newRow("other phone 20") << 20 << 7 << "Other";
        QTest::newRow("e-mail 21") << 21 << 1 << "Other";
        QTest::newRow("home e-mail") << 22 << 1 << "Home";
        QTest::newRow("office e-mail") << 23 << 1 << "Office";
        QTest::newRow("e-mail 24") << 24 << 1 << "Other";
        QTest::newRow("notes") << 41 << 1 << "";
        QTest::newRow("42") << 42 << 8 << "";
        // A code without an entry of its own still makes a usable field: type 1, no label, and the
        // code kept as given.
        QTest::newRow("unknown") << 77 << 1 << "";
    }
    void newFieldOfCode()
    {
        QFETCH(int, code);
        const Field field(code);
        QTEST(field.fieldType(), "type");
        QTEST(field.name(), "label");
        QCOMPARE(field.fieldCode(), code);
        QVERIFY(field.value().isEmpty());
        QVERIFY(isBracedUuid(field.id()));
        // Ids are generated per object and not derived from the code, so two fields of one code
        // can stand side by side in a contact.
        QVERIFY(Field(code).id() != field.id());
    }

    // Without a code the constructor generates no id, unlike the one tested above. Code 0 marks a
    // field that a contact will not take.
    void emptyField()
    {
        const Field field;
        QVERIFY(field.id().isEmpty());
        QVERIFY(field.name().isEmpty());
        QCOMPARE(field.fieldCode(), 0);
        QCOMPARE(field.fieldType(), 0);
    }

    // Codes 8 and 20 lie inside the telephone range, 21 is the first code after it. Letters become
    // keypad digits: CALL gives 2255 and NOW gives 669, so " +1 (555) CALL-NOW" is stored as 1 555
    // 2255 669. Other codes keep the text as typed, leading space included.
    void telephoneValuesAreNormalized_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("stored");
        const QString typed = QStringLiteral(" +1 (555) CALL-NOW");
        QTest::newRow("mobile") << 8 << "15552255669";
        QTest::newRow("last telephone code") << 20 << "15552255669";
        QTest::newRow("e-mail") << 21 << typed;
        QTest::newRow("name") << 4 << typed;
    }
    void telephoneValuesAreNormalized()
    {
        QFETCH(int, code);
        Field field(code);
        field.setValue(QStringLiteral(" +1 (555) CALL-NOW"));
        QTEST(field.value(), "stored");
    }

    // Code 22 is an e-mail, so the number is first stored as typed. Moving to code 8 normalizes
    // the stored value, which also drops the leading 00: "00 44 20 7946 0000" becomes
    // "442079460000". Type 1 and the label "Home" stay those of code 22, so after setFieldCode()
    // they need not match the code.
    void changingTheCodeNormalizesButKeepsTypeAndLabel()
    {
        Field field(22);
        field.setValue(QStringLiteral("00 44 20 7946 0000"));
        // Taken before the change to show that normalizing one field leaves its copies alone.
        const Field before = field;
        field.setFieldCode(8);
        QCOMPARE(field.value(), QStringLiteral("442079460000"));
        QCOMPARE(field.fieldType(), 1);
        QCOMPARE(field.name(), QStringLiteral("Home"));
        QCOMPARE(before.value(), QStringLiteral("00 44 20 7946 0000"));
    }

    void emptyIdIsReplaced()
    {
        Field field(8);
        const QString first = field.id();
        field.setId(QStringLiteral("mine"));
        QCOMPARE(field.id(), QStringLiteral("mine"));
        // Clearing the id is not possible this way: an empty one makes the field generate a new
        // UUID, and the one it was created with does not come back.
        field.setId(QString());
        QVERIFY(isBracedUuid(field.id()));
        QVERIFY(field.id() != first);
    }

    // The engine field has no name at first, so the label comes from code 13, "Home". The value is
    // normalized on the way in: "+49 (30) 1234" becomes "49301234".
    void fieldFromEngine()
    {
        nuvv::sim::Field engine;
        engine.setId("f1");
        engine.setValue("+49 (30) 1234");
        engine.setType(7);
        engine.setCode(13);
        Field field(&engine);
        QCOMPARE(field.id(), QStringLiteral("f1"));
        QCOMPARE(field.name(), QStringLiteral("Home"));
        QCOMPARE(field.value(), QStringLiteral("49301234"));
        QCOMPARE(field.fieldType(), 7);
        QCOMPARE(field.fieldCode(), 13);

        // A name set by the engine wins over the default label of the code.
        engine.setName("Holiday flat");
        QCOMPARE(Field(&engine).name(), QStringLiteral("Holiday flat"));
    }

    // A peer's card with an 11 MB first name and a long note: cut as they arrive.
    void fieldFromEngineIsBounded_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("maxLength");
        QTest::newRow("first name") << int(Field::FirstNameCode) << 11 * 1024 * 1024 << int(Util::maxPeerNameLength);
        QTest::newRow("display name") << int(Field::DisplayNameCode) << 300 << int(Util::maxPeerNameLength);
        QTest::newRow("notes") << int(Field::NotesCode) << 6000 << int(Util::maxPeerTextLength);
        // Shorter than the limit, so all 40 characters stay and no ellipsis is added. The rows
        // above it are longer than their limit.
        QTest::newRow("short name") << int(Field::LastNameCode) << 40 << 40;
    }

    // Value and name are filled to the same length. The limit of the value depends on the code,
    // since notes may be longer than names, while the label is held to the name limit for every
    // code.
    void fieldFromEngineIsBounded()
    {
        QFETCH(int, code);
        QFETCH(int, length);
        QFETCH(int, maxLength);
        nuvv::sim::Field engine;
        engine.setId("f1");
        engine.setCode(code);
        engine.setValue(QByteArray(length, 'b').constData());
        engine.setName(QByteArray(length, 'n').constData());
        const Field field(&engine);
        // The ellipsis counts towards the limit: a cut value has exactly maxLength characters, the
        // last of them U+2026.
        QCOMPARE(field.value().size(), maxLength);
        QCOMPARE(field.value().endsWith(QChar(0x2026)), length > maxLength);
        QVERIFY(field.name().size() <= Util::maxPeerNameLength);
    }

    // Reading JSON does not normalize: "+1 555" under telephone code 13 stays as it is, where
    // setValue() would strip it to digits. Comparing the whole object also fixes the key names, so
    // renaming one would break the reading of stored data.
    void fieldJsonKeepsValuesAsStored()
    {
        const QJsonObject json{{"id", "f1"}, {"name", "Home"}, {"value", "+1 555"}, {"fieldType", 7}, {"fieldCode", 13}};
        Field field;
        field.fromJson(json);
        QCOMPARE(field.value(), QStringLiteral("+1 555"));
        QCOMPARE(field.toJson(), json);
        QVERIFY(!field.toJson().contains(QLatin1String("type")));
    }

    // Seven engine fields leave four. The second name replaces the first, the e-mail without a
    // value and the field of code 0 are dropped, and both telephones and the other e-mail remain.
    void contactFromEngineAddressBook()
    {
        nuvv::sim::AddressBookItem item;
        item.setId("book-7");
        addEngineFields(&item, {{8, "+1 555 0100", "p1", "", 7},
                                {4, "Anna", "n1", "", 1},
                                {8, "555 0101", "p2", "", 7},
                                {4, "Anna B.", "n2", "", 1},
                                {21, "", "e1", "", 1},
                                {0, "lost", "z1", "", 1},
                                {22, "anna@example.org", "e2", "", 1}});
        const ContactInfo contact(&item);
        QCOMPARE(contact.id(), QStringLiteral("book-7"));
        QCOMPARE(contact.fields().size(), 4);
        QCOMPARE(contact.displayName(), QStringLiteral("Anna B."));
        // Here the later name brings its own id along. addField() on a contact behaves differently
        // and keeps the earlier id.
        QCOMPARE(contact.field(QStringLiteral("n2")).value(), QStringLiteral("Anna B."));
        // A lookup that finds nothing returns a field with an empty id, which is how these tests
        // recognize a miss.
        QVERIFY(contact.field(QStringLiteral("n1")).id().isEmpty());
        // The latest added first within a code.
        QCOMPARE(values(contact.phones()), (QStringList{"5550101", "15550100"}));
        QCOMPARE(values(contact.emails()), QStringList{"anna@example.org"});
        QVERIFY(contact.field(QStringLiteral("z1")).id().isEmpty());
        QVERIFY(contact.field(QStringLiteral("e1")).id().isEmpty());
    }

    void contactFromEngineContactInfo()
    {
        nuvv::sim::ContactInfo info;
        // The resource "/desk" must not get into the id, or the same person would have a different
        // id for each device.
        info.setJid(nuvv::sim::jid(anna + QStringLiteral("/desk")).get());
        nuvv::sim::Field first;
        first.setCode(1);
        first.setValue("Anna");
        info.addField(&first);
        const ContactInfo contact(&info);
        QCOMPARE(contact.id(), anna);
        QCOMPARE(contact.firstName(), QStringLiteral("Anna"));
        QVERIFY(contact.lastName().isEmpty());

        // The casts choose the constructor, since a plain nullptr would fit both pointer types. A
        // null item gives an empty contact and no crash.
        const ContactInfo none(static_cast<const nuvv::IContactInfo*>(nullptr));
        QVERIFY(none.isEmpty());
        QVERIFY(none.id().isEmpty());
        QVERIFY(ContactInfo(static_cast<const nuvv::IAddressBookItem*>(nullptr)).isEmpty());
    }

    // A contact without a name gets a field of code 4 and type 1, with neither id nor label. Later
    // calls change that field and add no second one.
    void setNameAddsOnceAndThenChangesNothing()
    {
        ContactInfo contact(anna);
        contact.setName(QStringLiteral("Anna"));
        QCOMPARE(contact.fields().size(), 1);
        const Field name = contact.fields().first();
        QCOMPARE(name.fieldCode(), 4);
        QCOMPARE(name.fieldType(), 1);
        QVERIFY(name.id().isEmpty());
        QVERIFY(name.name().isEmpty());

        // Copies share their data until one is written to. Setting the same name again must not
        // count as a write, so the sharing shows whether setName() compared the values first.
        const ContactInfo copy = contact;
        contact.setName(QStringLiteral("Anna"));
        QVERIFY(contact.isSharedWith(copy));

        contact.setName(QStringLiteral("Anna B."));
        QVERIFY(!contact.isSharedWith(copy));
        QCOMPARE(contact.displayName(), QStringLiteral("Anna B."));
        QCOMPARE(copy.displayName(), QStringLiteral("Anna"));
        QCOMPARE(contact.fields().size(), 1);
    }

    void setters()
    {
        ContactInfo contact(anna);
        contact.setFirstName(QStringLiteral("Anna"));
        contact.setLastName(QStringLiteral("Berg"));
        contact.setNotes(QStringLiteral("met at the fair"));
        QCOMPARE(contact.firstName(), QStringLiteral("Anna"));
        QCOMPARE(contact.lastName(), QStringLiteral("Berg"));
        QCOMPARE(contact.notes().value(), QStringLiteral("met at the fair"));
        QCOMPARE(contact.notes().fieldCode(), 41);
        // Asking for notes that were never set gives a field with an empty value.
        QVERIFY(ContactInfo(anna).notes().value().isEmpty());

        // A repeating code changes its latest field where it is filed.
        contact.setFieldValue(8, 7, QStringLiteral("+1 555 0100"));
        contact.setFieldValue(8, 7, QStringLiteral("+1 555 0199"));
        QCOMPARE(values(contact.phones()), QStringList{"15550199"});
        // Nothing filed for code 0.
        contact.setFieldValue(0, 1, QStringLiteral("x"));
        // First name, last name, notes and one telephone make four: the second telephone call
        // changed the value of the first, and code 0 added nothing.
        QCOMPARE(contact.fields().size(), 4);
        ContactInfo empty(anna);
        empty.setFieldValue(0, 1, QStringLiteral("x"));
        QVERIFY(empty.isEmpty());
    }

    // Code 4 may occur once in a contact. Adding another field of that code hands over its value
    // alone: id "n1" and type 1 stay, "n2" and type 9 are lost.
    void addFieldOfUniqueCodeOnlyChangesTheValue()
    {
        ContactInfo contact(anna);
        contact.addField(textField(4, QStringLiteral("Anna"), QStringLiteral("n1")));
        Field other(4);
        other.setId(QStringLiteral("n2"));
        other.setFieldType(9);
        other.setValue(QStringLiteral("Anna B."));
        contact.addField(other);
        QCOMPARE(contact.fields().size(), 1);
        const Field name = contact.fields().first();
        QCOMPARE(name.id(), QStringLiteral("n1"));
        QCOMPARE(name.fieldType(), 1);
        QCOMPARE(name.value(), QStringLiteral("Anna B."));
    }

    // The id is matched before the code. The second "p1" comes with code 8 and overwrites the
    // field stored under 9, so two fields remain. After that the field's own code and the code it
    // is filed under differ, and the order of phones() follows the latter.
    void addFieldReplacesByIdUnderTheEarlierCode()
    {
        ContactInfo contact(anna);
        contact.addField(textField(9, QStringLiteral("555 0109"), QStringLiteral("p1")));
        contact.addField(textField(13, QStringLiteral("555 0113"), QStringLiteral("p2")));
        contact.addField(textField(8, QStringLiteral("555 0108"), QStringLiteral("p1")));
        QCOMPARE(contact.fields().size(), 2);
        // Still filed under 9: after nothing of code 8, before code 13.
        QCOMPARE(values(contact.phones()), (QStringList{"5550108", "5550113"}));
        QCOMPARE(contact.field(QStringLiteral("p1")).fieldCode(), 8);
    }

    void addFieldKeepsFieldsWithoutId()
    {
        ContactInfo contact(anna);
        // Built without a code because the constructor with one would generate an id. Empty ids
        // are not treated as equal, otherwise the second e-mail would replace the first.
        Field first;
        first.setFieldCode(21);
        first.setValue(QStringLiteral("a@example.org"));
        Field second = first;
        second.setValue(QStringLiteral("b@example.org"));
        contact.addField(first);
        contact.addField(second);
        QCOMPARE(values(contact.emails()), (QStringList{"b@example.org", "a@example.org"}));
        // A field of code 0 is ignored, so the count stays at two.
        contact.addField(Field());
        QCOMPARE(contact.fields().size(), 2);
    }

    void contactJson()
    {
        ContactInfo contact(anna);
        contact.setName(QStringLiteral("Anna"));
        contact.addField(textField(8, QStringLiteral("555 0108"), QStringLiteral("p1")));
        // A second field of code 8, so that the JSON has to carry an order within one code.
        contact.addField(textField(8, QStringLiteral("555 0109"), QStringLiteral("p2")));
        const QJsonObject json = contact.toJson();
        // QJsonObject returns its keys sorted, so this list does not depend on the order of
        // writing.
        QCOMPARE(json.keys(), (QStringList{"fields", "id"}));

        ContactInfo read;
        read.fromJson(json);
        QCOMPARE(read.id(), anna);
        QCOMPARE(read.toJson(), json);

        // Code 0 and empty values are no data; a stored unique code replaces.
        QJsonArray fields = json.value(QLatin1String("fields")).toArray();
        fields.append(QJsonObject{{"id", "z"}, {"value", "x"}, {"fieldCode", 0}});
        fields.append(QJsonObject{{"id", "e"}, {"value", ""}, {"fieldCode", 21}});
        fields.append(QJsonObject{{"id", "n"}, {"value", "Anna B."}, {"fieldCode", 4}});
        ContactInfo other(QStringLiteral("ignored"));
        other.fromJson(QJsonObject{{"id", anna}, {"fields", fields}});
        // Three fields were stored and three appended. "z" and "e" are skipped and "n" takes the
        // place of the stored name, which leaves three.
        QCOMPARE(other.fields().size(), 3);
        QCOMPARE(other.displayName(), QStringLiteral("Anna B."));
        // Adding puts the latest field of a code first, yet reading must not turn the stored order
        // round: "p2" still comes before "p1".
        QCOMPARE(values(other.phones()), (QStringList{"5550109", "5550108"}));
    }

    // Five telephones give four fields because numbers are compared after normalizing: "+1 555
    // 0101" and "+1-555-0101" are both 15550101. The kind of telephone selects the code: HOME
    // gives 13, WORK 14, MOBILE 8 and VIRTUAL 15.
    void phonesFromAccount()
    {
        using Type = Backend::Account::PhoneType;
        Backend::Account account(anna);
        account.setPhones({{QStringLiteral("+1 555 0100"), Type::HOME, true},
                           {QStringLiteral("+1 555 0101"), Type::MOBILE, false},
                           {QStringLiteral("+1 555 0102"), Type::WORK, false},
                           {QStringLiteral("+1 555 0103"), Type::VIRTUAL, false},
                           {QStringLiteral("+1-555-0101"), Type::WORK, false}});
        PhoneInfo info(anna);
        info.setBackendPhones(account);
        const QList<Field> phones = info.backendPhones();
        QCOMPARE(values(phones), (QStringList{"15550100", "15550101", "15550102", "15550103"}));
        QCOMPARE(phones.at(0).fieldCode(), 13);
        QCOMPARE(phones.at(0).name(), QStringLiteral("Home"));
        // The later telephone of the same number replaces the earlier one.
        QCOMPARE(phones.at(1).fieldCode(), 14);
        QCOMPARE(phones.at(2).fieldCode(), 14);
        QCOMPARE(phones.at(3).fieldCode(), 15);
        QCOMPARE(phones.at(3).name(), QStringLiteral("Other"));
        QCOMPARE(phones.at(3).fieldType(), 7);
        // The account's telephones are given without ids, so each field generates its own.
        QVERIFY(isBracedUuid(phones.at(0).id()));
        QVERIFY(phones.at(0).id() != phones.at(1).id());

        // A new profile replaces the service's numbers.
        account.setPhones({{QStringLiteral("555 0199"), Type::MOBILE, false}});
        info.setBackendPhones(account);
        QCOMPARE(values(info.backendPhones()), QStringList{"5550199"});
        QCOMPARE(info.backendPhones().first().fieldCode(), 8);
    }

    // setJabberPhones() takes the telephones out of the contact and leaves the e-mail behind.
    // Lookups use the normalized digits, not the number as typed.
    void phonesFromContactAndLookup()
    {
        ContactInfo contact(anna);
        contact.addField(textField(9, QStringLiteral("555 0100"), QStringLiteral("p1")));
        contact.addField(textField(10, QStringLiteral("555 0177"), QStringLiteral("p2")));
        contact.addField(textField(22, QStringLiteral("anna@example.org"), QStringLiteral("e1")));

        PhoneInfo info(anna);
        QVERIFY(info.isEmpty());
        info.setJabberPhones(contact);
        QVERIFY(!info.isEmpty());
        QCOMPARE(values(info.jabberPhones()), (QStringList{"5550100", "5550177"}));
        QCOMPARE(info.phone(QStringLiteral("5550177")).id(), QStringLiteral("p2"));

        Backend::Account account(anna);
        account.setPhones({{QStringLiteral("555-0100"), Backend::Account::PhoneType::HOME, true}});
        info.setBackendPhones(account);
        // 5550100 is now in both lists, as code 9 from the contact and as 13 from the account, and
        // the account's field wins. 5550177 is known from the contact alone and is still found
        // there.
        QCOMPARE(info.phone(QStringLiteral("5550100")).fieldCode(), 13);
        QCOMPARE(info.phone(QStringLiteral("5550177")).fieldCode(), 10);
        QVERIFY(info.phone(QStringLiteral("5550000")).id().isEmpty());

        // A new contact replaces the engine's numbers.
        info.setJabberPhones(ContactInfo(anna));
        QVERIFY(info.jabberPhones().isEmpty());
        // The account still holds 5550100 alone, so no list knows this number any more.
        QVERIFY(info.phone(QStringLiteral("5550177")).id().isEmpty());
    }

    // Fills both lists, since they are stored under separate keys and must come back separately.
    // The lookup after reading shows that the fields can be found by number again, not just
    // written out.
    void phoneInfoJson()
    {
        ContactInfo contact(anna);
        contact.addField(textField(9, QStringLiteral("555 0100"), QStringLiteral("p1")));
        Backend::Account account(anna);
        account.setPhones({{QStringLiteral("+1 555 0101"), Backend::Account::PhoneType::MOBILE, true}});
        PhoneInfo info(anna);
        info.setJabberPhones(contact);
        info.setBackendPhones(account);

        const QJsonObject json = info.toJson();
        QCOMPARE(json.keys(), (QStringList{"backendPhones", "id", "jabberPhones"}));
        PhoneInfo read;
        read.fromJson(json);
        QCOMPARE(read.toJson(), json);
        QCOMPARE(read.phone(QStringLiteral("15550101")).fieldCode(), 8);

        // A service field without a type gives way to the engine's.
        const QJsonObject typeless{{"id", "b"}, {"value", "5550100"}, {"fieldType", 0}, {"fieldCode", 13}};
        PhoneInfo mixed;
        mixed.fromJson(QJsonObject{{"id", anna},
                                   {"backendPhones", QJsonArray{typeless}},
                                   {"jabberPhones", json.value(QLatin1String("jabberPhones"))}});
        // Both lists hold 5550100. The service's field would normally win, but its type is 0, so
        // the lookup goes on to the contact's "p1".
        QCOMPARE(mixed.phone(QStringLiteral("5550100")).id(), QStringLiteral("p1"));
    }
};

// The test class is declared in this source file, so the moc output has to be included here to
// give it its meta-object.
NUVV_TEST_GUILESS_MAIN(TestAddressBook)
#include "tst_addressbook.moc"
