/*
 * Runs LocalSearchModel against a signed-in factory whose contacts, phone book and groups are fed
 * in once, in initTestCase(), through the simulated engine. Each test gets a new model, sets a
 * text with search() or searchAll(), and compares the rows, their roles and the signals. The
 * factory is shared, so a test that changes accounts or the phone book sends the old data again at
 * its end. Tests about overlapping searches use HeldSearches to stop a search midway, which makes
 * their order certain.
 */
#include "signedin.h"
#include "support/core/modelsections.h"
#include "support/core/searchfixture.h"
#include "testmain.h"

#include "accountscontroller.h"
#include "avatar/avatardescriptor.h"
#include "models/avatarpixmap.h"
#include "models/localsearchmodel.h"
#include "statuscontroller.h"
#include "talk/phoneinfo.h"
#include "talk/talk.h"
#include "util/phonenumber.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QSignalSpy>
#include <QStandardItem>

#include <memory>

using Model = LocalSearchModel;
using NuvvTest::HeldSearches;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString jose = QStringLiteral("jose@talk.zubbapp.example");
const QString bob = QStringLiteral("bob@talk.zubbapp.example");
const QString cara = QStringLiteral("cara@talk.zubbapp.example");
const QString dora = QStringLiteral("dora@talk.zubbapp.example");
const QString weird = QStringLiteral("weird@talk.zubbapp.example");
// A contact who is also in the phone book.
const QString ella = QStringLiteral("ella@talk.zubbapp.example");
// Has no account in the suite's list, so it can be found by its number only.
const QString phoneJid = QStringLiteral("4915550002@talk.zubbapp.example");
// The conversation of cara's number, named after her.
const QString caraNumber = QStringLiteral("4917712345@talk.zubbapp.example");
const QString book = QStringLiteral("book1");
const QString joseGroup = QStringLiteral("g1@conference.talk.zubbapp.example");
const QString doraGroup = QStringLiteral("g2@conference.talk.zubbapp.example");

QString zed(int i)
{
    return QStringLiteral("zed%1@talk.zubbapp.example").arg(i, 3, 10, QLatin1Char('0'));
}

// The model's rows as the view sees them: a header and its children.
int rows(const Model& model)
{
    return NuvvTest::sectionRows(model, Model::ResultsSection);
}

// The expected picture is compared with the model's as an image, so the margin and the size of 32
// have to equal what the model draws.
QPixmap telephonePicture()
{
    AvatarDescriptor phone(AvatarDescriptor::Phone);
    phone.margins = QMarginsF(10, 0, 0, 0);
    return phone.pixmap(32);
}

QStringList ids(const Model& model)
{
    return NuvvTest::sectionColumn(model, Model::ResultsSection, Model::IdRole);
}

} // namespace

class TestLocalSearchModel : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the tester goes before the model it watches and
    // the model before the factory whose controllers it uses.
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<Model> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    // Not owned: the engine session of the login, through which the tests push their lists.
    nuvv::ITalk* m_engine = nullptr;
    // Raised before every push, so each list carries a higher version than the one before it; the
    // first is 30001.
    quint64 m_version = 30000;
    // Every cached account: the cache takes them as a whole.
    QHash<QString, Backend::Account> m_named;

    talk::Talk* talk() const { return m_factory->talk(); }
    AccountsController* accounts() const { return m_factory->accountsController(); }

    // Searches and waits for the rows of the answer.
    void search(const QString& text)
    {
        m_model->setSearchPredecate(text);
        // On a timeout the macro returns from this helper only, and the calling test goes on to
        // its own checks. It is a plain return, which is why the wait sits in a void method and
        // not in searchAll().
        QTRY_VERIFY(!m_model->isFetching());
    }
    QStringList searchAll(const QString& text)
    {
        // The search shows the first batch only. The loop then pulls in the others, so the ids
        // returned are the complete result in row order.
        search(text);
        while (m_model->canFetchMore(QModelIndex()))
            m_model->fetchMore(QModelIndex());
        return ids(*m_model);
    }

private slots:
    void initTestCase()
    {
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        // Has to follow the sign-in, which creates the session meant here.
        m_engine = NuvvTest::newestEngineSession();
        // The lists of the login are in before the suite's replace them.
        QTest::qWait(200);

        // Dora is left out of the roster on purpose. She has an account and sits in a group, so a
        // search for her last name must find that group and not her.
        QList<NuvvTest::RosterEntry> roster{{me},   {jose},     {bob},        {cara},     {weird},
                                            {ella}, {phoneJid}, {caraNumber}, {doraGroup}};
        QHash<QString, Backend::Account>& named = m_named;
        // The names are chosen for the searches: Bob matches "jose" by his last name only, and the
        // last account is full of characters that mean something in patterns or queries. The
        // conversation of Cara's number has no account here and must get its name through the
        // number in hers.
        named = {
            {jose, NuvvTest::namedAccount(jose, QStringLiteral("José"), QStringLiteral("Pérez"))},
            {bob, NuvvTest::namedAccount(bob, QStringLiteral("Bob"), QStringLiteral("Josefson"))},
            {cara, NuvvTest::namedAccount(cara, QStringLiteral("Cara"), QStringLiteral("Lee"), {"4917712345"})},
            {dora, NuvvTest::namedAccount(dora, QStringLiteral("Dora"), QStringLiteral("Quinn"))},
            {ella, NuvvTest::namedAccount(ella, QStringLiteral("Ella"), QStringLiteral("Ward"))},
            {weird, NuvvTest::namedAccount(weird, QStringLiteral("50% \"Q\" O'Neil"), QStringLiteral("(a.b)*"))},
        };
        // A hundred equal first names make one search fill more than two batches of 40.
        for (int i = 0; i < 100; ++i) {
            roster.append({zed(i)});
            named.insert(zed(i), NuvvTest::namedAccount(zed(i), QStringLiteral("Zed"), QString::number(i)));
        }
        NuvvTest::receiveRoster(m_engine, roster, ++m_version);
        // The spy exists before the accounts arrive. Its wait() counts only signals emitted after
        // it starts, so the change has to be announced from the event loop, not from within the
        // call.
        QSignalSpy phoneBook(m_factory.get(), &Factory::phoneBookChanged);
        accounts()->onRequestedAccountsReceived(named, ++m_version);
        QVERIFY(phoneBook.wait(10000));
        NuvvTest::receiveAddressBook(m_engine, {{book, QStringLiteral("Josephine")}, {ella, QStringLiteral("Ella Ward")}},
                                     ++m_version);
        NuvvTest::receiveGroup(m_factory->talk(), m_engine, joseGroup, {me, jose, cara}, ++m_version);
        NuvvTest::receiveGroup(m_factory->talk(), m_engine, doraGroup, {me, dora}, ++m_version);
        // The pushes take effect later, so the first test must not start until these names and the
        // phone number have arrived.
        QTRY_COMPARE(m_factory->conversationDisplayName(jose), QStringLiteral("José Pérez"));
        QTRY_COMPARE(m_factory->conversationDisplayName(book), QStringLiteral("Josephine"));
        QTRY_VERIFY(m_factory->phoneInfo(cara).backendPhones().size() == 1);
        QTRY_COMPARE(m_factory->conversationDisplayName(caraNumber), QStringLiteral("Cara Lee"));
    }
    void cleanupTestCase() { m_factory.reset(); }
    void init()
    {
        m_model = std::make_unique<Model>(talk(), accounts(), m_factory->statusController());
        // Checks the rules for item models at every change of the rows, so a wrong insert or
        // remove signal fails the test that caused it.
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get());
    }
    void cleanup()
    {
        // Also runs after a failed test, so a hook left behind does not reach the next one's
        // searches. The tester is released before its model.
        AbstractSearchModel::setSearchHookForTesting({});
        m_tester.reset();
        m_model.reset();
    }

    void emptyTextShowsNothing()
    {
        // With no text there is not even a footer, unlike a search that finds nothing, which keeps
        // it.
        search(QString());
        QCOMPARE(m_model->rowCount(), 0);
        QVERIFY(!m_model->footerIndex().isValid());
        QVERIFY(!m_model->canFetchMore(QModelIndex()));
    }

    void matches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");

        // Names that start with the text first, then other matches, then groups.
        const QStringList joseFound{book, jose, bob, joseGroup};
        // Josephine and José Pérez start with the text, Bob Josefson has it in the last name, and
        // the group matches through its participant José. Case and accent, in the text or in the
        // name, must make no difference.
        QTest::newRow("without accent") << "jose" << joseFound;
        QTest::newRow("capitals") << "JOSE" << joseFound;
        QTest::newRow("with accent") << "José" << joseFound;
        QTest::newRow("group by a participant's last name") << "quinn" << QStringList{doraGroup};
        // The digits lie inside 4917712345. The roster also holds the conversation of that number,
        // but it is the same person and must not give a second row.
        QTest::newRow("contact's telephone number") << "17712" << QStringList{cara};
        // The user is never listed; the groups the user is in are found by the own JID.
        QTest::newRow("own JID") << "me@talk" << QStringList{joseGroup, doraGroup};
        QTest::newRow("telephone-number JID by its number") << "4915550002" << QStringList{phoneJid};
        // The text is taken literally: as a wildcard, a percent sign would match every name.
        QTest::newRow("percent") << "%" << QStringList{weird};
        QTest::newRow("quotes") << "\"q\" o'neil" << QStringList{weird};
        QTest::newRow("regular-expression characters") << "(a.b)*" << QStringList{weird};
        // As a pattern this would match everything. The odd name contains both a dot and an
        // asterisk, but not next to each other, so nothing is found.
        QTest::newRow("wildcards are no wildcards") << ".*" << QStringList();
        QTest::newRow("character class") << "[a-z]" << QStringList();
        QTest::newRow("backslash") << "\\" << QStringList();
        QTest::newRow("10,000 characters") << QString(10000, QLatin1Char('a')) << QStringList();
    }
    void matches()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        QCOMPARE(searchAll(text), found);
        // Each row, in every batch, carries the text as it was typed: after "JOSE" the role gives
        // JOSE, not a folded form.
        for (const QString& id : found)
            QCOMPARE(m_model->indexOf(id).data(Model::SearchTextRole).toString(), text);
    }

    void userJidsMatchTheirJidTextOnly()
    {
        // Every service user of the roster has the domain in its JID; a telephone
        // number's JID is not searched.
        const QStringList found = searchAll(QStringLiteral("talk.zubbapp"));
        QVERIFY(found.contains(jose));
        // Over a hundred rows match and a batch has 40, so searchAll() is needed here; after
        // search() alone a contact could be absent just because its batch was not loaded.
        QVERIFY(found.contains(zed(99)));
        QVERIFY(!found.contains(phoneJid));
        QVERIFY(!found.contains(me));
        // Groups are found through their participants' JIDs.
        QVERIFY(found.contains(doraGroup));
    }

    void rowsOfContactsAndGroups()
    {
        search(QStringLiteral("jose"));
        const QModelIndex contact = m_model->indexOf(jose);
        QCOMPARE(contact.data(Model::NameRole).toString(), QStringLiteral("José Pérez"));
        // The leading digit puts the groups of matches in order: 0 for a name that starts with the
        // text, 1 for another match, as with Bob below.
        QCOMPARE(contact.data(Model::SortKeyRole).toString(), QStringLiteral("0José Pérez"));
        QVERIFY(!contact.data(Model::GroupRole).toBool());
        QVERIFY(!contact.data(Model::PhoneNumberRole).toBool());
        QCOMPARE(m_model->indexOf(bob).data(Model::SortKeyRole).toString(), QStringLiteral("1Bob Josefson"));

        const QModelIndex group = m_model->indexOf(joseGroup);
        QVERIFY(group.data(Model::GroupRole).toBool());
        QCOMPARE(group.data(Model::NameRole).toString(), m_factory->conversationDisplayName(joseGroup));

        // A phone-book contact: the telephone flag and the telephone picture.
        const QModelIndex entry = m_model->indexOf(book);
        QVERIFY(entry.data(Model::PhoneNumberRole).toBool());
        QCOMPARE(entry.data(Model::NameRole).toString(), QStringLiteral("Josephine"));
        QCOMPARE(entry.data(Qt::ToolTipRole).toString(), QStringLiteral("Josephine"));
        QCOMPARE(entry.data(Model::AvatarRole).value<QPixmap>().toImage(), telephonePicture().toImage());

        // An account change renames the row and its sort key follows.
        QHash<QString, Backend::Account> renamed = m_named;
        // A copy with one entry replaced: the whole set has to be sent, since leaving out the
        // others would drop them from the cache.
        renamed.insert(jose, NuvvTest::namedAccount(jose, QStringLiteral("Josef"), QStringLiteral("Pérez")));
        accounts()->onRequestedAccountsReceived(renamed, ++m_version);
        QTRY_COMPARE(m_model->indexOf(jose).data(Model::NameRole).toString(), QStringLiteral("Josef Pérez"));
        QCOMPARE(m_model->indexOf(jose).data(Model::SortKeyRole).toString(), QStringLiteral("josef pérez"));
        // Puts the shared accounts back and waits for the old name, because later tests search for
        // José again.
        accounts()->onRequestedAccountsReceived(m_named, ++m_version);
        QTRY_COMPARE(m_factory->conversationDisplayName(jose), QStringLiteral("José Pérez"));
    }

    // A contact the phone book holds too is a person: her own picture, neither the
    // telephone nor the group picture with its participant badge.
    void personInThePhoneBookShowsAsAPerson()
    {
        search(QStringLiteral("ella"));
        QCOMPARE(ids(*m_model), QStringList{ella});
        const QModelIndex person = m_model->indexOf(ella);
        QVERIFY(!person.data(Model::PhoneNumberRole).toBool());
        QVERIFY(!person.data(Model::GroupRole).toBool());
        QCOMPARE(person.data(Model::NameRole).toString(), QStringLiteral("Ella Ward"));
        const QImage picture = person.data(Model::AvatarRole).value<QPixmap>().toImage();
        // A null image would differ from both pictures below and let those checks pass.
        QVERIFY(!picture.isNull());
        QVERIFY(picture != makeDefaultAvatarPixmap(1).toImage());
        QVERIFY(picture != telephonePicture().toImage());
    }

    // A phone-book entry holding only a contact's number (written its own way), and the
    // conversation of her number, are that contact: the search finds her once, by her name,
    // the entry's name and the number; a friend's entry with a number of its own is a person
    // of the phone book.
    void phoneBookEntryOfAContactIsFoundAsHer()
    {
        // Her number's conversation is also named Cara Lee, yet it is not listed beside her.
        QCOMPARE(searchAll(QStringLiteral("cara")), (QStringList{cara, joseGroup}));
        const QString caraEntry = QStringLiteral("book-cara");
        // Without the plus sign and the spaces the number is 4917712345, the one in Cara's
        // account, and that equality ties the entry to her.
        NuvvTest::receiveBookEntry(m_engine, caraEntry, QStringLiteral("Cara mobile"), QStringLiteral("+49 177 12345"),
                                   ++m_version);
        // Gives an empty string until the entry has a number, so it can be polled before the entry
        // has arrived without reading from an empty list.
        const auto bookNumber = [this, &caraEntry] {
            const QList<talk::Field> phones = m_factory->phoneInfo(caraEntry).jabberPhones();
            return phones.isEmpty() ? QString() : PhoneNumber::normalized(phones.first().value());
        };
        QTRY_COMPARE(bookNumber(), QStringLiteral("4917712345"));
        QCOMPARE(searchAll(QStringLiteral("17712")), QStringList{cara});
        QCOMPARE(searchAll(QStringLiteral("cara")), (QStringList{cara, joseGroup}));
        // The entry's own name finds her.
        QCOMPARE(searchAll(QStringLiteral("mobile")), QStringList{cara});

        // The same entry gets a number that no contact has, so it stops being Cara and appears as
        // a row of its own, still found by its name.
        NuvvTest::receiveBookEntry(m_engine, caraEntry, QStringLiteral("Cara mobile"), QStringLiteral("+49 177 99999"),
                                   ++m_version);
        QTRY_COMPARE(bookNumber(), QStringLiteral("4917799999"));
        QCOMPARE(searchAll(QStringLiteral("cara")), (QStringList{cara, caraEntry, joseGroup}));

        // Sends the address book as initTestCase() did, without the extra entry, because the
        // factory outlives this test.
        NuvvTest::receiveAddressBook(
            m_engine, {{book, QStringLiteral("Josephine")}, {ella, QStringLiteral("Ella Ward")}}, ++m_version);
        QTRY_COMPARE(m_factory->conversationDisplayName(book), QStringLiteral("Josephine"));
    }

    void hundredResultsInThreeBatches()
    {
        QSignalSpy received(m_model.get(), &Model::resultsReceived);
        search(QStringLiteral("zed"));
        QCOMPARE(received.count(), 1);
        // The hundred matches appear as 40, 80 and 100 rows. Only the first batch comes with the
        // answer; each fetchMore() adds the next from results already received.
        QCOMPARE(rows(*m_model), 40);
        const QModelIndex footer = m_model->footerIndex();
        QVERIFY(footer.isValid());
        QVERIFY(footer.data(Model::FooterRole).toBool());
        QCOMPARE(footer.data(Model::NameRole).toString(), QStringLiteral("Footer"));
        // The top level has two rows, the results section at 0 and the footer at 1. Batches are
        // added below the section, so the footer's index stays equal to the end.
        QCOMPARE(footer.row(), 1);
        QCOMPARE(m_model->index(0, 0).data(Model::NameRole).toString(), QStringLiteral("Search results"));
        QVERIFY(m_model->canFetchMore(QModelIndex()));
        m_model->fetchMore(QModelIndex());
        QCOMPARE(rows(*m_model), 80);
        m_model->fetchMore(QModelIndex());
        QCOMPARE(rows(*m_model), 100);
        QVERIFY(!m_model->canFetchMore(QModelIndex()));
        QCOMPARE(m_model->footerIndex(), footer);
        QCOMPARE(ids(*m_model).first(), zed(0));
    }

    void typingDuringASearch()
    {
        // Has to exist before the first search starts, otherwise that one would run through
        // without stopping.
        HeldSearches held;
        QSignalSpy fetching(m_model.get(), &Model::fetchingChanged);
        QSignalSpy received(m_model.get(), &Model::resultsReceived);
        m_model->setSearchPredecate(QStringLiteral("a"));
        // Makes sure that the search for "a" is running. Without this wait the next text could
        // replace it before it began, and the list of searched texts would differ.
        QVERIFY(held.waitEntered());
        m_model->setSearchPredecate(QStringLiteral("ab"));
        m_model->setSearchPredecate(QStringLiteral("jose"));
        // Two searches may pass: the one held and the one after it. Of the texts typed meanwhile
        // only the last is kept, so "ab" is never searched.
        held.release(2);
        QTRY_VERIFY(!m_model->isFetching());
        QCOMPARE(held.searched(), (QStringList{"a", "jose"}));
        // Fetching goes on once and off once, since the model stays busy between the two searches.
        // The answer to "a" is outdated when it arrives and is not reported, hence one result
        // signal.
        QCOMPARE(fetching.count(), 2);
        QCOMPARE(received.count(), 1);
        QCOMPARE(ids(*m_model).first(), book);

        // The same text again, when idle, is searched again.
        held.release();
        search(QStringLiteral("jose"));
        QCOMPARE(held.searched(), (QStringList{"a", "jose", "jose"}));
        QCOMPARE(fetching.count(), 4);
        QCOMPARE(received.count(), 2);
    }

    void nothingFoundClearsTheRows()
    {
        // Fills the rows first, so that the empty result has something to clear. The spies are
        // made afterwards and count the second search only.
        QCOMPARE(searchAll(QStringLiteral("jose")), (QStringList{book, jose, bob, joseGroup}));
        QSignalSpy none(m_model.get(), &Model::noResultsReceived);
        QSignalSpy received(m_model.get(), &Model::resultsReceived);
        search(QStringLiteral("nobody by that name"));
        QCOMPARE(none.count(), 1);
        QCOMPARE(received.count(), 0);
        QCOMPARE(rows(*m_model), 0);
        // The footer still offers the search on the service.
        QVERIFY(m_model->footerIndex().isValid());
    }

    void resetEmptiesThePendingResults()
    {
        search(QStringLiteral("zed"));
        QVERIFY(m_model->canFetchMore(QModelIndex()));
        // QStandardItemModel::clear() is not virtual, so the call through the base runs no code of
        // the search model directly; what reaches it is the model reset. The 60 results still
        // waiting must go too, or fetchMore() would fill the emptied model again.
        static_cast<QStandardItemModel*>(m_model.get())->clear();
        QVERIFY(!m_model->canFetchMore(QModelIndex()));
        QCOMPARE(rows(*m_model), 0);
    }

    void resetDuringASearchDropsItsAnswer()
    {
        HeldSearches held;
        QSignalSpy received(m_model.get(), &Model::resultsReceived);
        QSignalSpy none(m_model.get(), &Model::noResultsReceived);
        m_model->setSearchPredecate(QStringLiteral("jose"));
        QVERIFY(held.waitEntered());
        static_cast<QStandardItemModel*>(m_model.get())->clear();
        // The reset ends the fetching state at once, although the search itself is still held.
        QVERIFY(!m_model->isFetching());
        held.release();
        // That a signal does not come cannot be waited for, so the late answer gets a fixed time
        // in which it could arrive.
        QTest::qWait(100);
        QCOMPARE(received.count(), 0);
        QCOMPARE(none.count(), 0);
        QCOMPARE(rows(*m_model), 0);

        // A text after the reset is searched once the old search has ended.
        m_model->setSearchPredecate(QStringLiteral("quinn"));
        // The new search enters only after the old one has ended, and it is held in turn, so it
        // needs a release of its own.
        QVERIFY(held.waitEntered());
        QVERIFY(m_model->isFetching());
        held.release();
        QTRY_VERIFY(!m_model->isFetching());
        QCOMPARE(ids(*m_model), QStringList{doraGroup});
        QCOMPARE(held.searched(), (QStringList{"jose", "quinn"}));
    }

    void destroyedMidSearch()
    {
        HeldSearches held;
        // A model of its own instead of m_model, because it has to die during the search; the
        // helper that gets it takes care of that, and nothing here deletes it. The status
        // controller may be null.
        auto* model = new LocalSearchModel(talk(), accounts(), nullptr);
        model->setSearchPredecate(QStringLiteral("jose"));
        QVERIFY(held.waitEntered());
        NuvvTest::destroyMidSearch(model, &held);
        QCOMPARE(held.searched(), QStringList{"jose"});
    }

    void sectionTitles()
    {
        QCOMPARE(m_model->sectionTitle(0), QStringLiteral("Search results"));
        QCOMPARE(m_model->sectionTitle(1), QStringLiteral("Footer"));
        // Each section but the first gets the footer's title, even a number such as 7 that no row
        // has.
        QCOMPARE(m_model->sectionTitle(7), QStringLiteral("Footer"));
    }
};

// The rows hold pixmaps, which need a GUI application, so the guiless main of the other suites
// will not do.
NUVV_TEST_MAIN(TestLocalSearchModel)
#include "tst_localsearchmodel.moc"
