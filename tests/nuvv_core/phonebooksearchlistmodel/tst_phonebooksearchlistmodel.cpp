/*
 * Tests the searchable list of phone book entries, whose index builds and searches run as tasks on
 * the global thread pool. The shared factory is filled once with 256 entries, a rate and two
 * countries; each test then gets a new model that has already built its index. From there a search
 * goes out with startSearch(), its result comes back through the event loop, and rows are paged in
 * by the hundred. A gate hooked into the tasks holds one of them at a chosen moment, so that
 * overlapping searches, index changes and deletion can be tested in a fixed order.
 */
#include "testmain.h"
#include "signedin.h"

#include "accountscontroller.h"
#include "backend/callrateinfo.h"
#include "backend/countryinfo.h"
#include "models/countryinfolistmodel.h"
#include "models/phonebooksearchlistmodel.h"
#include "talk/contactinfo.h"
#include "talk/field.h"
#include "util/formatting.h"
#include "util/phonenumber.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

#include <atomic>
#include <memory>

using Model = PhoneBookSearchListModel;

// Lets a task kind travel in a QVariant, as the data column and QFETCH in deletedWhileATaskRuns
// need.
Q_DECLARE_METATYPE(PhoneBookSearchListModel::Task)

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString joanne = QStringLiteral("joanne@talk.zubbapp.example");
// Two and a half pages of 100, so that paging has a full, a second full and a partly filled page.
constexpr int bulkEntries = 250;

struct Person
{
    QString id;
    QString name;
    QString number;
};

// Besides 250 "Bulk" entries: two names holding "ann", a number typed without "+" (the
// phone book keeps every number by its digits anyway), a region nobody has, and names
// that a pattern search or a second fill would misread.
QList<Person> people()
{
    QList<Person> list{
        {QStringLiteral("p-anna"), QStringLiteral("Anna Alpha"), QStringLiteral("+4930111222")},
        {joanne, QStringLiteral("Joanne"), QStringLiteral("4940222333")},
        {QStringLiteral("p-spaces"), QStringLiteral("Two  Spaces"), QStringLiteral("+4989555666")},
        {QStringLiteral("p-percent"), QStringLiteral("Percent %1 Club"), QStringLiteral("+4969777888")},
        {QStringLiteral("p-pattern"), QStringLiteral("Q.E.D. [x]*"), QStringLiteral("+4921444555")},
        {QStringLiteral("p-nowhere"), QStringLiteral("Nowhere Man"), QStringLiteral("+999123456")},
    };
    // Name and number end in the same count: "Bulk 249" has "+14155550249". The zeros in front
    // keep text order equal to number order.
    for (int i = 0; i < bulkEntries; ++i) {
        list.append({QStringLiteral("p-bulk-%1").arg(i), QStringLiteral("Bulk %1").arg(i, 3, 10, QLatin1Char('0')),
                     QStringLiteral("+1415555%1").arg(i, 4, 10, QLatin1Char('0'))});
    }
    return list;
}

talk::ContactInfo addressBookItem(const Person& person)
{
    talk::ContactInfo contact(person.id);
    talk::Field name(talk::Field::DisplayNameCode);
    name.setValue(person.name);
    contact.addField(name);
    talk::Field phone(talk::Field::MobilePhoneCode);
    phone.setValue(person.number);
    contact.addField(phone);
    return contact;
}

QStringList column(const QAbstractItemModel& model, int role = Qt::DisplayRole)
{
    // Covers the rows fetched so far, not all matches; tests that need everything fetch the
    // remaining pages first.
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.index(row, 0).data(role).toString();
    return values;
}

QImage picture(const QVariant& value)
{
    return value.value<QPixmap>().toImage();
}

QImage smallGlobe()
{
    // What the tests expect for a row whose number has no country to show.
    return CountryInfoListModel::flagPixmap(QString(), 0).toImage();
}

// Holds the first pool task of one kind until the test lets it go; later ones pass.
class TaskGate
{
public:
    explicit TaskGate(Model::Task held)
    {
        // The hook runs on the task's pool thread and uses this object, so the gate has to stay
        // alive for as long as the hook is set.
        Model::setTaskHookForTesting([this, held](Model::Task task) {
            if (task != held)
                return;
            // The atomic count picks exactly one task to hold, even if two of them arrive at the
            // same time.
            const bool first = started.fetch_add(1) == 0;
            // Released before blocking: a test that acquires `entered` knows that the task is
            // running and has not gone on yet.
            entered.release();
            if (first)
                proceed.acquire();
            ++passed;
        });
    }
    // Also when a check failed before the held task was let go.
    ~TaskGate()
    {
        // The order matters: a task still held would keep waitForDone() from ever returning, and
        // the hook may only go once no task uses the gate. If the test has already released the
        // task, the extra permit is simply never taken.
        proceed.release();
        QThreadPool::globalInstance()->waitForDone();
        Model::setTaskHookForTesting({});
    }

    QSemaphore entered;
    QSemaphore proceed;
    // `started` counts the tasks that reach the gate, `passed` those that have left it; the
    // difference is what is still held.
    std::atomic<int> started{0};
    std::atomic<int> passed{0};
};

} // namespace

class TestPhoneBookSearchListModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void pagesOfAHundred();
    void matches_data();
    void matches();
    void rowsShowTheEntry();
    void avatarsOfContacts();
    void emptyTextClearsWithoutSignal();
    void withoutRatesSource();
    void indexBuildEmptiesTheModelAtOnce();
    void latestSearchWins();
    void searchOnAReplacedIndexRunsAgain();
    void deletedWhileATaskRuns_data();
    void deletedWhileATaskRuns();
    void onePersonsNumberIsOneRow();

private:
    // Gives the model `numbers` and waits until their index is in place.
    bool buildIndex(Model& model, const QStringList& numbers);
    bool searchFor(const QString& text);

    // Shared by all tests, while the model and its tester are made anew for each. The tester is
    // declared after the model, so it is also destroyed before it.
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<Model> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    QStringList m_numbers;
};

void TestPhoneBookSearchListModel::initTestCase()
{
    // Makes paths of the form "qrc:name" resolve to the built-in resources under ":/".
    QDir::addSearchPath(QStringLiteral("qrc"), QStringLiteral(":/"));
    nuvv::sim::resetWorld();
    m_factory = NuvvTest::signedInFactory(me);
    QVERIFY(m_factory);

    // Through the engine's address book into the phone book.
    for (const Person& person : people())
        m_factory->talk()->updateAddressBookItem(addressBookItem(person));
    // The 250 bulk entries and the six named ones. The updates come through one by one, so the
    // list is copied only when all have arrived.
    QTRY_VERIFY_WITH_TIMEOUT(m_factory->phoneBookNumbers().size() >= bulkEntries + 6, 10000);
    m_numbers = m_factory->phoneBookNumbers();

    // Germany has a rate, and the flags of the countries are drawn.
    AccountsController* accounts = m_factory->accountsController();
    Backend::CallRateInfo germany(QStringLiteral("DE"));
    Backend::CallRateInfo::Rate rate;
    rate.value = 0.25;
    germany.setRates({rate});
    accounts->onRequestedCallRatesInfoReceived({{QStringLiteral("DE"), germany}}, "rates");
    // The reset of the country model tells that the flags are ready, so the spy has to be there
    // before the countries are handed over.
    QSignalSpy flagsDrawn(m_factory->countryInfoListModel(), &QAbstractItemModel::modelReset);
    accounts->onRequestedCountriesInfoReceived(
        {{QStringLiteral("DE"), Backend::CountryInfo(QStringLiteral("DE"))},
         {QStringLiteral("US"), Backend::CountryInfo(QStringLiteral("US"))}},
        "countries");
    QVERIFY(flagsDrawn.wait(10000));
}

void TestPhoneBookSearchListModel::cleanupTestCase()
{
    m_factory.reset();
}

void TestPhoneBookSearchListModel::init()
{
    m_model = std::make_unique<Model>(m_factory->accountsController());
    m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(),
                                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Each test can search at once; one that needs an unfinished index sets up its own build.
    QVERIFY(buildIndex(*m_model, m_numbers));
}

void TestPhoneBookSearchListModel::cleanup()
{
    // The hook goes first, then the tasks are waited for, and only then does the model go away.
    Model::setTaskHookForTesting({});
    QThreadPool::globalInstance()->waitForDone();
    m_tester.reset();
    m_model.reset();
}

bool TestPhoneBookSearchListModel::buildIndex(Model& model, const QStringList& numbers)
{
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setPhoneBookNumbers(numbers);
    // The first reset empties the model at once, the second brings the index.
    return reset.size() == 1 && reset.wait(10000) && reset.size() == 2;
}

bool TestPhoneBookSearchListModel::searchFor(const QString& text)
{
    QSignalSpy received(m_model.get(), &Model::searchResultReceived);
    m_model->startSearch(text);
    // wait() only counts signals sent while it runs, so this also requires that the result is not
    // delivered from within startSearch(). A second signal for the same search makes it fail.
    return received.wait(10000) && received.size() == 1;
}

void TestPhoneBookSearchListModel::pagesOfAHundred()
{
    QVERIFY(searchFor(QStringLiteral("bulk")));
    QCOMPARE(m_model->rowCount(), 100);
    QVERIFY(m_model->canFetchMore(QModelIndex()));
    m_model->fetchMore(QModelIndex());
    QCOMPARE(m_model->rowCount(), 200);
    m_model->fetchMore(QModelIndex());
    QCOMPARE(m_model->rowCount(), 250);
    QVERIFY(!m_model->canFetchMore(QModelIndex()));
    // One fetch more than there are pages must add nothing.
    m_model->fetchMore(QModelIndex());
    QCOMPARE(m_model->rowCount(), 250);

    // In name order.
    const QStringList names = column(*m_model);
    QCOMPARE(names.first(), QStringLiteral("Bulk 000"));
    QCOMPARE(names.last(), QStringLiteral("Bulk 249"));
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(names, sorted);
}

void TestPhoneBookSearchListModel::matches_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");

    // "ann" is found inside "Joanne" as well as at the start of "Anna Alpha".
    const QStringList both{"Anna Alpha", "Joanne"};
    // The names are listed in the order the model shows them. The bulk numbers begin with +1 and
    // the last named one with +999, so they stay out.
    QTest::newRow("country code") << "+49" << QStringList{"Anna Alpha", "Joanne", "Percent %1 Club", "Q.E.D. [x]*",
                                                          "Two  Spaces"};
    QTest::newRow("start of a name") << "ann" << both;
    QTest::newRow("any case") << "ANN" << both;
    QTest::newRow("stored without plus, searched with it") << "+4940" << QStringList{"Joanne"};
    // Name and number are searched as one text, so a match may run from the one into the other.
    QTest::newRow("name and number") << "Joanne +49" << QStringList{"Joanne"};
    // Blanks are part of the text and are not trimmed away; only the name with two in a row
    // matches.
    QTest::newRow("two blanks") << "  " << QStringList{"Two  Spaces"};
    QTest::newRow("pattern characters") << "[x]*" << QStringList{"Q.E.D. [x]*"};
    // Taken as a regular expression this would match every entry; taken as written it matches
    // none.
    QTest::newRow("dot star") << ".*" << QStringList();
    QTest::newRow("backslash digit") << "\\d" << QStringList();
    QTest::newRow("open bracket") << "(" << QStringList();
    QTest::newRow("place marker") << "%1 Club" << QStringList{"Percent %1 Club"};
    QTest::newRow("10,000 characters") << QString(10000, QLatin1Char('a')) << QStringList();
    QTest::newRow("no match") << "zzz" << QStringList();
}

void TestPhoneBookSearchListModel::matches()
{
    QFETCH(QString, text);
    QVERIFY(searchFor(text));
    QTEST(column(*m_model), "names");
}

void TestPhoneBookSearchListModel::rowsShowTheEntry()
{
    // Every number is searched with its "+", so this finds all entries; two more fetches bring the
    // rows from 100 over 200 to 256.
    QVERIFY(searchFor(QStringLiteral("+")));
    m_model->fetchMore(QModelIndex());
    m_model->fetchMore(QModelIndex());
    QCOMPARE(m_model->rowCount(), bulkEntries + 6);
    const QStringList names = column(*m_model);
    // Looks into the names read above, so it is only right while the model's rows stay as they
    // are.
    const auto rowOf = [&](const QString& name) { return m_model->index(names.indexOf(name), 0); };

    // Stored without "+", shown, searched and formatted with it.
    const QModelIndex stored = rowOf(QStringLiteral("Joanne"));
    QCOMPARE(stored.data(Qt::ToolTipRole).toString(), QStringLiteral("Joanne (Mobile: +4940222333)"));
    const QString formatted = stored.data(Model::FormattedNumberRole).toString();
    QCOMPARE(formatted, PhoneNumber(QStringLiteral("+4940222333")).formatted());
    QVERIFY(formatted.startsWith(QLatin1Char('+')));
    QCOMPARE(stored.data(Model::RateTextRole).toString(),
             QStringLiteral("from %0").arg(Util::formatCallRate(0.25)));
    const QImage flag = picture(stored.data(Model::FlagRole));
    QCOMPARE(flag, CountryInfoListModel::flagPixmap(QStringLiteral("DE"), 0).toImage());
    // Without this, a globe in both places would pass as the right flag.
    QVERIFY(flag != smallGlobe());
    // In logical pixels: the size is divided by the pixel ratio, so the check holds on any screen.
    QCOMPARE(flag.size() / flag.devicePixelRatio(), QSize(16, 12));

    // A country without a rate, and a region nobody has.
    const QModelIndex american = rowOf(QStringLiteral("Bulk 001"));
    // The US got a country entry in initTestCase() but no rate, so the flag is its own while the
    // price text is made from 0.
    QCOMPARE(picture(american.data(Model::FlagRole)), CountryInfoListModel::flagPixmap(QStringLiteral("US"), 0).toImage());
    QCOMPARE(american.data(Model::RateTextRole).toString(), QStringLiteral("from %0").arg(Util::formatCallRate(0)));
    const QModelIndex nowhere = rowOf(QStringLiteral("Nowhere Man"));
    QCOMPARE(picture(nowhere.data(Model::FlagRole)), smallGlobe());

    // A name is put in as written, never filled again.
    QCOMPARE(rowOf(QStringLiteral("Percent %1 Club")).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Percent %1 Club (Mobile: +4969777888)"));

    // A role the model does not serve and a row just past the end both give an invalid value.
    QVERIFY(!stored.data(Qt::UserRole).isValid());
    QVERIFY(!m_model->index(m_model->rowCount(), 0).data().isValid());
}

void TestPhoneBookSearchListModel::avatarsOfContacts()
{
    QVERIFY(searchFor(QStringLiteral("ann")));
    // Rows are in name order: "Anna Alpha" with the plain ID is row 0, "Joanne" with a JID of the
    // service is row 1.
    const QPixmap contact = m_model->index(0, 0).data(Model::AvatarRole).value<QPixmap>();
    const QPixmap member = m_model->index(1, 0).data(Model::AvatarRole).value<QPixmap>();
    QVERIFY(!contact.isNull());
    QVERIFY(!member.isNull());
    QCOMPARE(contact.size() / contact.devicePixelRatio(), QSize(22, 22));
    QCOMPARE(member.size() / member.devicePixelRatio(), QSize(22, 22));
    // The address-book contact gets the generic picture, the service user initials.
    QVERIFY(contact.toImage() != member.toImage());
}

void TestPhoneBookSearchListModel::emptyTextClearsWithoutSignal()
{
    QVERIFY(searchFor(QStringLiteral("ann")));
    QCOMPARE(m_model->rowCount(), 2);

    QSignalSpy received(m_model.get(), &Model::searchResultReceived);
    m_model->startSearch(QString());
    // Read straight after the call: clearing does not wait for a task or the event loop.
    QCOMPARE(m_model->rowCount(), 0);

    // A search still running when the text is emptied brings nothing back.
    TaskGate gate(Model::Task::Search);
    m_model->startSearch(QStringLiteral("ann"));
    // Waits until the search is really running; otherwise the empty text could come before it and
    // the case would not be tested.
    gate.entered.acquire();
    m_model->startSearch(QString());
    gate.proceed.release();
    // First the held search ends, then the events it may have posted are handled. Without both
    // steps a stray result would come after the checks and go unnoticed.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(received.size(), 0);
    QCOMPARE(m_model->rowCount(), 0);
}

void TestPhoneBookSearchListModel::withoutRatesSource()
{
    // Without an accounts controller there are no names, avatars, rates or countries, but the
    // number itself must still be found, shown and formatted.
    Model model(nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(buildIndex(model, {QStringLiteral("4940222333")}));
    QSignalSpy received(&model, &Model::searchResultReceived);
    model.startSearch(QStringLiteral("+4940"));
    QVERIFY(received.wait(10000));
    QCOMPARE(model.rowCount(), 1);
    const QModelIndex row = model.index(0, 0);
    QCOMPARE(row.data().toString(), QString());
    // The usual "name (type: number)" with name and type left empty.
    QCOMPARE(row.data(Qt::ToolTipRole).toString(), QStringLiteral(" (: +4940222333)"));
    QCOMPARE(row.data(Model::RateTextRole).toString(), QStringLiteral("from %0").arg(Util::formatCallRate(0)));
    QCOMPARE(picture(row.data(Model::FlagRole)), smallGlobe());
    QVERIFY(!row.data(Model::AvatarRole).isValid());
    QCOMPARE(row.data(Model::FormattedNumberRole).toString(), PhoneNumber(QStringLiteral("+4940222333")).formatted());
}

// Until the index is built the model is empty; a search meanwhile finds nothing but is
// still answered, and the index that follows announces no result.
void TestPhoneBookSearchListModel::indexBuildEmptiesTheModelAtOnce()
{
    QVERIFY(searchFor(QStringLiteral("ann")));
    TaskGate gate(Model::Task::BuildIndex);
    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
    m_model->setPhoneBookNumbers(m_numbers);
    QCOMPARE(m_model->rowCount(), 0);
    gate.entered.acquire();

    // The build is still held, so this search runs without an index: it gets its one signal, with
    // no rows.
    QVERIFY(searchFor(QStringLiteral("ann")));
    QCOMPARE(m_model->rowCount(), 0);
    QVERIFY(!m_model->canFetchMore(QModelIndex()));

    QSignalSpy received(m_model.get(), &Model::searchResultReceived);
    // Counted only now, since emptying the model and the search have caused resets of their own;
    // the finished index must add exactly one.
    const int resets = reset.size();
    gate.proceed.release();
    QVERIFY(reset.wait(10000));
    QCOMPARE(reset.size(), resets + 1);
    QCOMPARE(m_model->rowCount(), 0);
    QCOMPARE(received.size(), 0);
}

void TestPhoneBookSearchListModel::latestSearchWins()
{
    TaskGate gate(Model::Task::Search);
    QSignalSpy received(m_model.get(), &Model::searchResultReceived);
    m_model->startSearch(QStringLiteral("ann"));
    gate.entered.acquire();
    // Only the first search is held, so this one passes the gate and finishes while the other
    // still blocks its thread.
    m_model->startSearch(QStringLiteral("Spaces"));
    QVERIFY(received.wait(10000));
    QCOMPARE(column(*m_model), QStringList{"Two  Spaces"});

    // The earlier search ends last and is dropped.
    gate.proceed.release();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // Shows that the earlier search did go on after its release, so the single signal below is not
    // just due to it never having run.
    QCOMPARE(gate.passed.load(), 2);
    QCOMPARE(received.size(), 1);
    QCOMPARE(column(*m_model), QStringList{"Two  Spaces"});
}

void TestPhoneBookSearchListModel::searchOnAReplacedIndexRunsAgain()
{
    TaskGate gate(Model::Task::Search);
    QSignalSpy received(m_model.get(), &Model::searchResultReceived);
    // Held on the full index, whose matches sit far beyond the end of the next one.
    m_model->startSearch(QStringLiteral("Bulk 24"));
    gate.entered.acquire();

    // The phone book holds the numbers by their digits.
    const QStringList few{QStringLiteral("14155550249"), QStringLiteral("4930111222")};
    QVERIFY(buildIndex(*m_model, few));
    QCOMPARE(m_model->rowCount(), 0);
    // Dropped and searched again on the current index.
    gate.proceed.release();
    QVERIFY(received.wait(10000));
    QCOMPARE(received.size(), 1);
    // The held run and its repeat both pass the gate, but only the repeat is announced.
    QCOMPARE(gate.passed.load(), 2);
    QCOMPARE(column(*m_model), QStringList{"Bulk 249"});
    QCOMPARE(m_model->index(0, 0).data(Model::FormattedNumberRole).toString(),
             PhoneNumber(QStringLiteral("+14155550249")).formatted());
    QVERIFY(!m_model->canFetchMore(QModelIndex()));
}

void TestPhoneBookSearchListModel::deletedWhileATaskRuns_data()
{
    QTest::addColumn<Model::Task>("task");
    QTest::newRow("search") << Model::Task::Search;
    QTest::newRow("index build") << Model::Task::BuildIndex;
}

void TestPhoneBookSearchListModel::deletedWhileATaskRuns()
{
    QFETCH(Model::Task, task);
    TaskGate gate(task);
    if (task == Model::Task::Search)
        m_model->startSearch(QStringLiteral("bulk"));
    else
        m_model->setPhoneBookNumbers(m_numbers);
    gate.entered.acquire();
    // Let go before the model is deleted: its destructor waits for the task, and a task still held
    // would block it for good.
    gate.proceed.release();
    m_tester.reset();
    m_model.reset();
    // The model waited for its task.
    QCOMPARE(gate.passed.load(), 1);
}

// The phone book lists a number once for every place that holds it: one person's number
// written one way in what the engine keeps about her and another way in the address
// book is one row.
void TestPhoneBookSearchListModel::onePersonsNumberIsOneRow()
{
    const QString carla = QStringLiteral("carla@talk.zubbapp.example");
    // An empty name leaves out the name field, so the address book entry carries nothing but the
    // number.
    const auto contactWith = [&carla](const QString& number, const QString& name) {
        talk::ContactInfo contact(carla);
        if (!name.isEmpty()) {
            talk::Field nameField(talk::Field::DisplayNameCode);
            nameField.setValue(name);
            contact.addField(nameField);
        }
        talk::Field phone(talk::Field::MobilePhoneCode);
        phone.setValue(number);
        contact.addField(phone);
        return contact;
    };
    QSignalSpy changed(m_factory.get(), &Factory::phoneBookChanged);
    m_factory->talk()->updateContactInfo(contactWith(QStringLiteral("+43 660 1000003"), QStringLiteral("Carla Twice")));
    m_factory->talk()->updateAddressBookItem(contactWith(QStringLiteral("0043 660 1000003"), QString()));
    // Both spellings come down to the digits 436601000003: "+" is dropped in one and "00" in the
    // other. Two of them in the last signal mean that both sources have arrived.
    QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty() && changed.last().at(0).toStringList().count("436601000003") == 2,
                             10000);

    // Uses the list from the signal, which still holds the number twice, so it is the model that
    // has to make one row of it.
    QVERIFY(buildIndex(*m_model, changed.last().at(0).toStringList()));
    QVERIFY(searchFor(QStringLiteral("Carla")));
    QCOMPARE(column(*m_model), QStringList{"Carla Twice"});
    QCOMPARE(m_model->index(0, 0).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Carla Twice (Mobile: +436601000003)"));

    // Contacts without fields take the number out again, and the wait makes sure it is gone: the
    // phone book belongs to the shared factory.
    m_factory->talk()->updateContactInfo(talk::ContactInfo(carla));
    m_factory->talk()->updateAddressBookItem(talk::ContactInfo(carla));
    QTRY_VERIFY_WITH_TIMEOUT(!m_factory->phoneBookNumbers().contains(QStringLiteral("436601000003")), 10000);
}

NUVV_TEST_MAIN(TestPhoneBookSearchListModel)
#include "tst_phonebooksearchlistmodel.moc"
