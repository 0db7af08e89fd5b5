/*
 * Checks what validate() does in three validators that share the base RegularExpressionValidator:
 * it may rewrite the text, it moves the cursor to match, and it returns a state. Table rows carry
 * an input with the expected text and state, and a new validator is made for the row. Further
 * tests go through a real QLineEdit and through the stateChanged signal. That signal is sent from
 * the event loop, so those tests let the loop run before they count reports.
 */
#include "testmain.h"
#include "widgets/emailvalidator.h"
#include "widgets/namevalidator.h"
#include "widgets/nicknamevalidator.h"

#include <QLineEdit>
#include <QSignalSpy>

#include <memory>

// Lets a QVariant hold the state, which data columns, QFETCH and a spy's recorded arguments need.
// The macro specialises a Qt template, so it stands at global scope and before the first use.
Q_DECLARE_METATYPE(QValidator::State)

namespace {

enum class Kind { Name, NickName, Email };

// The caller owns the result and deletes it through the base class, which works because QObject's
// destructor is virtual. A new object per call keeps the remembered state of one row out of the
// next.
std::unique_ptr<RegularExpressionValidator> makeValidator(Kind kind)
{
    switch (kind) {
    case Kind::Name:
        return std::make_unique<NameValidator>();
    case Kind::NickName:
        return std::make_unique<NickNameValidator>();
    case Kind::Email:
        return std::make_unique<EmailValidator>();
    }
    // The switch has no default, so a compiler can warn when a new Kind has no case; this return
    // serves a value outside the enumerators.
    return nullptr;
}

const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600, two UTF-16 units

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestValidators : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Spies look argument types up at run time, so the enum is registered before a test uses
        // one.
        qRegisterMetaType<QValidator::State>();
    }

    void validate_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("tidied");
        QTest::addColumn<QValidator::State>("state");

        const auto A = QValidator::Acceptable;
        const auto I = QValidator::Intermediate;
        const auto X = QValidator::Invalid;

        QTest::newRow("name: plain") << Kind::Name << "Anna" << "Anna" << A;
        QTest::newRow("name: hyphenated") << Kind::Name << "Anna-Lena" << "Anna-Lena" << A;
        QTest::newRow("name: accented") << Kind::Name << QString::fromUtf8("Zoë Ødegård") << QString::fromUtf8("Zoë Ødegård") << A;
        QTest::newRow("name: starts with digit") << Kind::Name << "1Anna" << "1Anna" << X;
        QTest::newRow("name: only a space") << Kind::Name << " " << " " << X;
        QTest::newRow("name: leading spaces trimmed") << Kind::Name << "  Anna" << "Anna" << A;
        // The three inner spaces become one. The space at the end stays, since a user who goes on
        // to a second name has to pass through this text.
        QTest::newRow("name: inner run squeezed, trailing space kept")
            << Kind::Name << "Anna   Maria " << "Anna Maria " << A;
        QTest::newRow("name: tab becomes space") << Kind::Name << "Anna\tMaria" << "Anna Maria" << A;
        QTest::newRow("name: full stop") << Kind::Name << "Dr. Who" << "Dr. Who" << X;
        QTest::newRow("name: at sign") << Kind::Name << "a@b" << "a@b" << X;
        QTest::newRow("name: euro sign") << Kind::Name << QString::fromUtf8("Anna€") << QString::fromUtf8("Anna€") << X;
        QTest::newRow("name: emoji removed") << Kind::Name << "An" + kEmoji + "na" << "Anna" << A;
        // With the emoji gone the text is empty and gets the state of the empty row, not Invalid.
        QTest::newRow("name: only emoji") << Kind::Name << kEmoji + kEmoji << "" << I;
        QTest::newRow("name: stray surrogate removed") << Kind::Name << QString("Anna") + QChar(0xD83D) << "Anna" << A;
        QTest::newRow("name: empty") << Kind::Name << "" << "" << I;

        // An empty nickname is Acceptable, where an empty name or email address is Intermediate.
        QTest::newRow("nick: empty") << Kind::NickName << "" << "" << A;
        QTest::newRow("nick: plain") << Kind::NickName << "Night Owl" << "Night Owl" << A;
        QTest::newRow("nick: digits first") << Kind::NickName << "42owls" << "42owls" << A;
        QTest::newRow("nick: hyphen") << Kind::NickName << "night-owl" << "night-owl" << X;
        QTest::newRow("nick: underscore") << Kind::NickName << "night_owl" << "night_owl" << X;
        QTest::newRow("nick: full stop") << Kind::NickName << "night.owl" << "night.owl" << X;
        QTest::newRow("nick: curly quote") << Kind::NickName << QString::fromUtf8("“owl”") << QString::fromUtf8("“owl”") << X;
        QTest::newRow("nick: spaces squeezed") << Kind::NickName << " night   owl " << "night owl " << A;
        QTest::newRow("nick: emoji kept") << Kind::NickName << "owl" + kEmoji << "owl" + kEmoji << A;

        QTest::newRow("email: short") << Kind::Email << "a@b" << "a@b" << A;
        // The at sign makes the difference between Intermediate and Acceptable: one alone is
        // enough, and two pass as well.
        QTest::newRow("email: at sign alone") << Kind::Email << "@" << "@" << A;
        QTest::newRow("email: two at signs") << Kind::Email << "a@b@c" << "a@b@c" << A;
        QTest::newRow("email: no at sign") << Kind::Email << "anna" << "anna" << I;
        QTest::newRow("email: empty") << Kind::Email << "" << "" << I;
        QTest::newRow("email: space") << Kind::Email << "an na@b" << "an na@b" << X;
        QTest::newRow("email: trailing space not tidied") << Kind::Email << "a@b " << "a@b " << X;
        QTest::newRow("email: slash") << Kind::Email << "a@b/c" << "a@b/c" << X;
        QTest::newRow("email: question mark before at") << Kind::Email << "a?@b" << "a?@b" << X;
        QTest::newRow("email: hash") << Kind::Email << "a@b#" << "a@b#" << X;
        QTest::newRow("email: case kept") << Kind::Email << "Anna@Example.ORG" << "Anna@Example.ORG" << A;
    }

    void validate()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, input);
        QFETCH(QString, tidied);
        QFETCH(QValidator::State, state);

        const auto validator = makeValidator(kind);
        // validate() changes both arguments in place, so it gets a copy of the row's input. The
        // cursor starts at the end, as after typing.
        QString text = input;
        int pos = text.size();
        QCOMPARE(validator->validate(text, pos), state);
        QCOMPARE(text, tidied);
        QVERIFY(pos >= 0 && pos <= text.size());
    }

    void cursorStaysAfterTheSameText_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("pos");
        QTest::addColumn<QString>("tidied");
        QTest::addColumn<int>("tidiedPos");

        // The emoji takes units 2 and 3, so a cursor at 4 stands right behind it. Removing two
        // units before the cursor gives 2; in the next row the cursor at 1 is before them and
        // stays.
        QTest::newRow("emoji typed in the middle") << "An" + kEmoji + "na" << 4 << "Anna" << 2;
        QTest::newRow("emoji after the cursor") << "An" + kEmoji + "na" << 1 << "Anna" << 1;
        QTest::newRow("second space typed inside") << "Anna  Maria" << 6 << "Anna Maria" << 5;
        QTest::newRow("leading spaces before the cursor") << "  Anna" << 2 << "Anna" << 0;
        QTest::newRow("trailing space") << "Anna  " << 6 << "Anna " << 5;
    }

    void cursorStaysAfterTheSameText()
    {
        QFETCH(QString, input);
        QFETCH(int, pos);
        QFETCH(QString, tidied);
        QFETCH(int, tidiedPos);

        NameValidator validator;
        QString text = input;
        validator.validate(text, pos);
        QCOMPARE(text, tidied);
        QCOMPARE(pos, tidiedPos);
    }

    void emojiTypedIntoANameFieldIsDroppedAtOnce()
    {
        QLineEdit edit;
        NameValidator validator;
        edit.setValidator(&validator);
        edit.setFocus();
        QTest::keyClicks(&edit, "Anna");
        edit.insert(kEmoji);
        QCOMPARE(edit.text(), QString("Anna"));
        QCOMPARE(edit.cursorPosition(), 4);
        // The first space is kept as a trailing one and the second is squeezed into it at once, so
        // the letters that follow leave a single space between the names.
        QTest::keyClicks(&edit, "  Lena");
        QCOMPARE(edit.text(), QString("Anna Lena"));
        QVERIFY(edit.hasAcceptableInput());
    }

    void stateChangesAreReportedFromTheEventLoop()
    {
        EmailValidator validator;
        QSignalSpy spy(&validator, &RegularExpressionValidator::stateChanged);
        QString text = "a";
        int pos = 1;
        QCOMPARE(validator.validate(text, pos), QValidator::Intermediate);
        QCOMPARE(spy.count(), 0); // not synchronously
        QVERIFY(spy.wait(1000));
        // takeFirst() also empties the spy, so the counts below start again from zero.
        QCOMPARE(spy.takeFirst().at(0).value<QValidator::State>(), QValidator::Intermediate);

        // Two Acceptable results in a row: one report, for the first change only.
        text = "a@";
        validator.validate(text, pos);
        text = "a@b";
        validator.validate(text, pos);
        QVERIFY(spy.wait(1000));
        // wait() returns at the first report; the extra time would let a second one arrive and
        // make the count 2.
        QTest::qWait(20);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst().at(0).value<QValidator::State>(), QValidator::Acceptable);
    }

    void aReportCarriesTheLatestState()
    {
        NickNameValidator validator;
        QSignalSpy spy(&validator, &RegularExpressionValidator::stateChanged);
        QString text = "owl";
        int pos = 3;
        validator.validate(text, pos); // Acceptable: a change from the initial Invalid
        text = "owl-";
        validator.validate(text, pos); // Invalid: another change before the first report
        QVERIFY(spy.wait(1000));
        QTest::qWait(20);
        // Both changes queued a report of their own, and a report reads the state when it is
        // delivered. By then the text with the hyphen had been judged, so both say Invalid.
        QCOMPARE(spy.count(), 2);
        for (const QList<QVariant>& report : spy)
            QCOMPARE(report.at(0).value<QValidator::State>(), QValidator::Invalid);
    }

    void noReportWhenTheFirstResultIsInvalid()
    {
        // The remembered state starts as Invalid.
        NameValidator validator;
        QSignalSpy spy(&validator, &RegularExpressionValidator::stateChanged);
        QString text = "1";
        int pos = 1;
        QCOMPARE(validator.validate(text, pos), QValidator::Invalid);
        QTest::qWait(20);
        QCOMPARE(spy.count(), 0);
    }

    void reportAfterTheValidatorIsGoneIsDropped()
    {
        auto validator = std::make_unique<EmailValidator>();
        QString text = "a@b";
        int pos = 3;
        // Acceptable differs from the initial Invalid, so a report is now pending; reset() deletes
        // its validator before the loop runs.
        validator->validate(text, pos);
        validator.reset();
        QTest::qWait(20); // the pending report must not touch the deleted object
    }
};

NUVV_TEST_MAIN(TestValidators)
#include "tst_validators.moc"
