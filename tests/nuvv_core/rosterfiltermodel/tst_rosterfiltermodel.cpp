/*
 * Checks which contacts RosterFilterModel offers a picker and how their ticks outlive new
 * searches. initTestCase() pushes roster, accounts, address book and a group into the signed-in
 * session and waits until the caches show them; the cases search that shared state. Within a case,
 * filter mode and conversation are set first, then search() waits for the result, loads the
 * remaining pages and returns the ids. The model is new for each case but the factory is not, so
 * cases that change roster, block list or phone book push the old lists back before they end.
 */
#include "signedin.h"
#include "support/core/modelsections.h"
#include "support/core/searchfixture.h"
#include "support/talk/engineroundtrip.h"
#include "testmain.h"

#include "accountscontroller.h"
#include "models/rosterfiltermodel.h"
#include "statuscontroller.h"
#include "talk/phoneinfo.h"
#include "talk/talk.h"
#include "util/phonenumber.h"

#include "sim/list.h"
#include "sim/privacylistitem.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QSignalSpy>
#include <QStandardItem>
#include <QTextDocument>

#include <memory>

using Model = RosterFilterModel;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString bea = QStringLiteral("bea@talk.zubbapp.example");
const QString carl = QStringLiteral("carl@talk.zubbapp.example");
const QString pete = QStringLiteral("pete@talk.zubbapp.example");
// Has no domain: it stands for someone in the phone book alone, while bea is in both the roster
// and the phone book.
const QString book = QStringLiteral("book1");
const QString group = QStringLiteral("g1@conference.talk.zubbapp.example");

} // namespace

class TestRosterFilterModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<Model> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    nuvv::ITalk* m_engine = nullptr;
    quint64 m_version = 40000;

    talk::Talk* talk() const { return m_factory->talk(); }
    AccountsController* accounts() const { return m_factory->accountsController(); }

    QStringList search(const QString& text)
    {
        m_model->setSearchPredecate(text);
        // A timeout returns a marker instead of an empty list, which several cases expect as a
        // valid result.
        if (!QTest::qWaitFor([this] { return !m_model->isFetching(); }, 10000))
            return {QStringLiteral("no answer")};
        // The rows come in pages; without this loop a long result would be compared by its first
        // page only.
        while (m_model->canFetchMore(QModelIndex()))
            m_model->fetchMore(QModelIndex());
        return NuvvTest::sectionColumn(*m_model, 0, Model::IdRole);
    }
    Qt::CheckState checkState(const QString& jid) const
    {
        // A JID without a row gives an invalid index, whose data converts to 0, that is
        // Qt::Unchecked. Unchecked alone thus does not prove that the row is there.
        return Qt::CheckState(m_model->indexOf(jid).data(Qt::CheckStateRole).toInt());
    }

private slots:
    void initTestCase()
    {
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_engine = NuvvTest::newestEngineSession();
        // The lists of the sign-in are in before the tests replace them.
        QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());

        // The roster also holds the user's own JID and the group, which no expected result
        // contains; pete is the pending entry.
        NuvvTest::receiveRoster(m_engine, {{me}, {anna}, {bea}, {carl}, {pete, 1, true}, {group}}, ++m_version);
        QSignalSpy phoneBook(m_factory.get(), &Factory::phoneBookChanged);
        accounts()->onRequestedAccountsReceived(
            {
                {anna, NuvvTest::namedAccount(anna, QStringLiteral("Anna"), QStringLiteral("Alt"))},
                {bea, NuvvTest::namedAccount(bea, QStringLiteral("Bea"), QStringLiteral("Berg"))},
                {carl, NuvvTest::namedAccount(carl, QStringLiteral("Carl"), QStringLiteral("Cole"), {"4366012"})},
                {pete, NuvvTest::namedAccount(pete, QStringLiteral("Pete"), QStringLiteral("Pike"))},
            },
            ++m_version);
        // wait() counts only signals that come after it is called, so phoneBookChanged has to
        // arrive through the event loop, later than the push above.
        QVERIFY(phoneBook.wait(10000));
        NuvvTest::receiveAddressBook(m_engine, {{book, QStringLiteral("Book One")}, {bea, QStringLiteral("Bea Berg")}},
                                     ++m_version);
        NuvvTest::receiveGroup(m_factory->talk(), m_engine, group, {me, anna, carl}, ++m_version);
        // These three waits keep the first case from searching half-filled caches.
        QTRY_VERIFY(talk()->isInAddressBook(bea));
        QTRY_COMPARE(m_factory->conversationDisplayName(book), QStringLiteral("Book One"));
        QTRY_COMPARE(talk()->conversation(group).participantCount(), 3);
    }
    void cleanupTestCase() { m_factory.reset(); }
    void init()
    {
        // A new model starts without ticks, conversation or a mode set by an earlier case; cases
        // that set no mode run with the default, 3.
        m_model = std::make_unique<Model>(talk(), accounts(), m_factory->statusController());
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get());
    }
    void cleanup()
    {
        m_tester.reset();
        m_model.reset();
    }

    void modes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("listed");

        // Pending entries and JIDs of the address book alone are left out; a friend in the
        // address book (bea) is listed, once.
        QTest::newRow("mode 3") << 3 << QString() << QString() << QStringList{anna, bea, carl};
        // The mode is a set of bits: 1 drops pending entries, 2 drops those of the phone book
        // alone. So 2 keeps pete without book, 1 keeps book without pete and 0 keeps both.
        QTest::newRow("mode 2") << 2 << QString() << QString() << QStringList{anna, bea, carl, pete};
        QTest::newRow("mode 1") << 1 << QString() << QString() << QStringList{anna, bea, book, carl};
        QTest::newRow("mode 0") << 0 << QString() << QString() << QStringList{anna, bea, book, carl, pete};
        // Never a group, whatever the text.
        QTest::newRow("group's own name") << 0 << QString() << QStringLiteral("g1@conference") << QStringList();
        // Anna and carl take part in the group, so a picker for it offers the others only.
        QTest::newRow("participants left out") << 0 << group << QString() << QStringList{bea, book, pete};
        QTest::newRow("the conversation left out") << 0 << pete << QString() << QStringList{anna, bea, book, carl};
        QTest::newRow("by name") << 0 << QString() << QStringLiteral("BERG") << QStringList{bea};
        QTest::newRow("by JID") << 3 << QString() << QStringLiteral("carl@") << QStringList{carl};
        // The number is 4366012: a match inside it is enough, it need not be at the start.
        QTest::newRow("by telephone number") << 3 << QString() << QStringLiteral("66012") << QStringList{carl};
        // As a pattern this would match everyone; taken as plain text it is in no name, JID or
        // number.
        QTest::newRow("regular-expression characters") << 0 << QString() << QStringLiteral(".*") << QStringList();
        QTest::newRow("percent and quotes") << 0 << QString() << QStringLiteral("%'\"") << QStringList();
        QTest::newRow("10,000 characters") << 0 << QString() << QString(10000, QLatin1Char('e')) << QStringList();
    }
    void modes()
    {
        QFETCH(int, mode);
        QFETCH(QString, conversation);
        QFETCH(QString, text);
        QFETCH(QStringList, listed);
        m_model->setFilterMode(mode);
        m_model->setConversationId(conversation);
        QCOMPARE(search(text), listed);
    }

    // Those who could not join a group the user makes: an entry without a subscription (a
    // friend who removed her), one asked but not answered, one she blocked; and the
    // entries of the phone book alone.
    void onlyThoseAGroupTakes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("listed");
        const QString dora = QStringLiteral("dora@talk.zubbapp.example");
        QTest::newRow("group members") << int(Model::WithoutPending | Model::WithoutPhoneBook | Model::OnlyGroupMembers)
                                       << QStringList{bea, carl};
        // The flag works by itself: without the other two bits, pending pete and book are still
        // left out.
        QTest::newRow("group members with the phone book") << int(Model::OnlyGroupMembers) << QStringList{bea, carl};
        // The default mode still lists blocked anna and dora, who has no subscription; the two
        // modes above drop them.
        QTest::newRow("default") << 3 << QStringList{anna, bea, carl, dora};
    }
    void onlyThoseAGroupTakes()
    {
        QFETCH(int, mode);
        const QString dora = QStringLiteral("dora@talk.zubbapp.example");
        NuvvTest::receiveRoster(m_engine, {{me}, {anna}, {bea}, {carl}, {dora, 0}, {pete, 1, true}, {group}},
                                ++m_version);
        nuvv::sim::List blocked;
        auto* item = new nuvv::sim::PrivacyListItem;
        item->setJid(anna.toUtf8().constData());
        item->setAction(2);
        blocked.append(item);
        m_engine->privacyListReceived(&blocked, ++m_version);
        // Makes sure that anna is really blocked before the search, or the expected lists would
        // say nothing about blocking.
        QVERIFY(talk()->isBlocked(anna));
        m_model->setFilterMode(mode);
        QTEST(search(QString()), "listed");

        // An empty list replaces the whole block list and so lifts the block; the roster push
        // likewise drops dora. Later cases count on the lists of initTestCase().
        nuvv::sim::List none;
        m_engine->privacyListReceived(&none, ++m_version);
        NuvvTest::receiveRoster(m_engine, {{me}, {anna}, {bea}, {carl}, {pete, 1, true}, {group}}, ++m_version);
        QVERIFY(!talk()->isBlocked(anna));
    }

    // An entry holding only a contact's number is that contact: she is picked once, also by
    // the entry's name.
    void phoneBookEntryOfAContactIsPickedAsHer()
    {
        const QString carlEntry = QStringLiteral("book-carl");
        const auto bookNumber = [this, &carlEntry] {
            const QList<talk::Field> phones = m_factory->phoneInfo(carlEntry).jabberPhones();
            // Empty until the entry has arrived, which lets the waits below poll it. "+43 660 12"
            // normalizes to 4366012, the number in carl's account.
            return phones.isEmpty() ? QString() : PhoneNumber::normalized(phones.first().value());
        };
        // The default mode leaves phone-book entries out, so it could not show whether carl's
        // entry gets a row of its own.
        m_model->setFilterMode(0);
        NuvvTest::receiveBookEntry(m_engine, carlEntry, QStringLiteral("Carl office"), QStringLiteral("+43 660 12"),
                                   ++m_version);
        QTRY_COMPARE(bookNumber(), QStringLiteral("4366012"));
        // The entry book is missing because the push above took the place of the address book; the
        // end of the case sends it again.
        QCOMPARE(search(QString()), (QStringList{anna, bea, carl, pete}));
        QCOMPARE(search(QStringLiteral("carl")), QStringList{carl});
        // "office" occurs only in the entry's name, yet the search gives carl's JID: the entry's
        // text counts as his.
        QCOMPARE(search(QStringLiteral("office")), QStringList{carl});

        // One other digit makes 4366013, which carl does not have, so the entry becomes a row of
        // its own.
        NuvvTest::receiveBookEntry(m_engine, carlEntry, QStringLiteral("Carl office"), QStringLiteral("+43 660 13"),
                                   ++m_version);
        QTRY_COMPARE(bookNumber(), QStringLiteral("4366013"));
        QCOMPARE(search(QStringLiteral("carl")), (QStringList{carl, carlEntry}));

        NuvvTest::receiveAddressBook(m_engine, {{book, QStringLiteral("Book One")}, {bea, QStringLiteral("Bea Berg")}},
                                     ++m_version);
        QTRY_VERIFY(talk()->isInAddressBook(bea));
        QTRY_COMPARE(m_factory->conversationDisplayName(book), QStringLiteral("Book One"));
    }

    void rowsOfThePicker()
    {
        m_model->setFilterMode(0);
        search(QString());
        const QModelIndex row = m_model->indexOf(anna);
        QCOMPARE(row.data(Model::NameRole).toString(), QStringLiteral("Anna Alt"));
        QCOMPARE(row.data(Qt::ToolTipRole).toString(), QStringLiteral("Anna Alt"));
        QCOMPARE(row.data(Model::SortKeyRole).toString(), QStringLiteral("Anna Alt"));
        QCOMPARE(row.data(Model::DetailsRole).toString(), QString());
        QCOMPARE(row.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
        QVERIFY(row.flags() & Qt::ItemIsUserCheckable);
        QCOMPARE(checkState(anna), Qt::Unchecked);
        const QModelIndex entry = m_model->indexOf(book);
        QVERIFY(entry.data(Model::PhoneNumberRole).toBool());
        QCOMPARE(entry.data(Qt::ToolTipRole).toString(), QStringLiteral("Book One"));
        QCOMPARE(m_model->sectionTitle(0), QStringLiteral("Search results"));
        QCOMPARE(m_model->sectionTitle(3), QStringLiteral("Search results"));
        QVERIFY(!m_model->footerIndex().isValid());
    }

    void checkedRowsStayChecked()
    {
        QCOMPARE(search(QString()), (QStringList{anna, bea, carl}));
        QVERIFY(m_model->setData(m_model->indexOf(anna), Qt::Checked, Qt::CheckStateRole));
        // The tick has to survive a change of the listed rows: first one that leaves only anna,
        // then one that brings the others back.
        QCOMPARE(search(QStringLiteral("ann")), QStringList{anna});
        QCOMPARE(checkState(anna), Qt::Checked);
        search(QString());
        QCOMPARE(checkState(anna), Qt::Checked);
        QCOMPARE(checkState(carl), Qt::Unchecked);

        // Unticked by the user: forgotten.
        QVERIFY(m_model->setData(m_model->indexOf(anna), Qt::Unchecked, Qt::CheckStateRole));
        search(QString());
        QCOMPARE(checkState(anna), Qt::Unchecked);
    }

    void setCheckedAndReset()
    {
        search(QString());
        m_model->setChecked(anna, true);
        m_model->setChecked(carl, true);
        QCOMPARE(checkState(anna), Qt::Checked);
        search(QString());
        QCOMPARE(checkState(anna), Qt::Checked);
        QCOMPARE(checkState(carl), Qt::Checked);

        m_model->setChecked(anna, false);
        QCOMPARE(checkState(anna), Qt::Unchecked);
        search(QString());
        QCOMPARE(checkState(anna), Qt::Unchecked);
        QCOMPARE(checkState(carl), Qt::Checked);

        // A JID not listed now is remembered all the same.
        QCOMPARE(search(QStringLiteral("cole")), QStringList{carl});
        m_model->setChecked(anna, true);
        // Has to clear the tick shown on carl and the one remembered for anna, who has no row now;
        // her state can be seen only after the next full search.
        m_model->resetCheckedItems();
        QCOMPARE(checkState(carl), Qt::Unchecked);
        search(QString());
        QCOMPARE(checkState(anna), Qt::Unchecked);
        QCOMPARE(checkState(carl), Qt::Unchecked);
    }

    // The search reads the conversation and the mode of the model.
    void destroyedMidSearch()
    {
        NuvvTest::HeldSearches held;
        // A model of its own and not m_model, because destroyMidSearch() is handed the raw pointer
        // and nothing here deletes it afterwards.
        auto* model = new Model(talk(), accounts(), nullptr);
        model->setConversationId(group);
        model->setSearchPredecate(QString());
        // Destroying the model before its search has begun would not test the overlap of the two.
        QVERIFY(held.waitEntered());
        NuvvTest::destroyMidSearch(model, &held);
        QCOMPARE(held.searched(), QStringList{QString()});
    }

    // Views show a tooltip that looks like markup as rich text: a name is shown as written.
    void markupInANameShowsAsWritten()
    {
        const QString markup = QStringLiteral("<b>x</b><img src=y>");
        accounts()->onRequestedAccountsReceived({{pete, NuvvTest::namedAccount(pete, markup, QString())}}, ++m_version);
        QTRY_COMPARE(m_factory->conversationDisplayName(pete).trimmed(), markup);
        m_model->setFilterMode(0);
        search(QString());
        const QString toolTip = m_model->indexOf(pete).data(Qt::ToolTipRole).toString();
        // The tooltip has to be recognized as rich text, since rendering it then turns the escaped
        // characters back into the name. Unescaped, the tags would be taken as markup and vanish
        // from the plain text.
        QVERIFY(Qt::mightBeRichText(toolTip));
        QTextDocument shown;
        shown.setHtml(toolTip);
        QCOMPARE(shown.toPlainText().trimmed(), markup);
    }
};

NUVV_TEST_MAIN(TestRosterFilterModel)
#include "tst_rosterfiltermodel.moc"
