/*
 * Tests a contact client's profile tables end to end, from the account and engine data put into a
 * signed-in Factory, through the header and details models, to the view, its editors and its
 * links. Answers from the service and the engine are delivered by direct calls, and edits are
 * checked by reading back the calls recorded on the simulated engine. All tests share one Factory,
 * one engine session and one rising version number. A test that changes Anna's entry therefore has
 * to deliver the stored entry again before it ends, since later tests address its rows by fixed
 * numbers.
 */
#include "support/gui/profileworld.h"
#include "support/talk/engineroundtrip.h"
#include "sim/addressbookitem.h"
#include "testmain.h"
#include "urlcatcher.h"

#include "backend/countryinfo.h"
#include "backend/languageinfo.h"

#include "profile/itemeditor.h"
#include "profile/profiledetailsmodel.h"
#include "profile/profileheadermodel.h"
#include "profile/profileitemdelegate.h"
#include "profile/profiletableview.h"
#include "talk/contactinfo.h"
#include "talk/talk.h"
#include "util/fonts.h"
#include "widgets/applicationstyle.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTextEdit>

using namespace ProfileWorld;

namespace {

// The cast gives null unless the running style is an ApplicationStyle. init() uses the result
// unchecked, so initTestCase has to install that style first.
ApplicationStyle* appStyle()
{
    return qobject_cast<ApplicationStyle*>(QApplication::style());
}

// Column 1 holds a row's label and column 3 its value. An add row is written as a plus sign and
// its row number, so row 10 gives "+10" and a comparison of the list also pins where the add rows
// stand.
QStringList labelsOf(const QAbstractItemModel& model)
{
    QStringList labels;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex value = model.index(row, 3);
        labels << (value.data(AbstractProfileModel::AddRowRole).toBool() ? QStringLiteral("+%1").arg(row)
                                                                           : model.index(row, 1).data().toString());
    }
    return labels;
}

// Gives the first match, or -1. A caller that passes -1 on to index() gets an invalid index and
// empty data, so its comparison fails instead of reading another row.
int rowOfLabel(const QAbstractItemModel& model, const QString& label)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, 1).data().toString() == label)
            return row;
    }
    return -1;
}

// The kinds asked for in these tests are 1 for telephone, 2 for e-mail and 3 for notes. Without an
// add row of that kind the result is -1.
int addRowOf(const QAbstractItemModel& model, int kind)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex value = model.index(row, 3);
        if (value.data(AbstractProfileModel::AddRowRole).toBool()
            && value.data(AbstractProfileModel::EditorKindRole).toInt() == kind)
            return row;
    }
    return -1;
}

// A shown table of the model, wide enough for every value on one line.
struct ShownTable
{
    // The model is declared before the view because members are destroyed in reverse order: the
    // view goes first and does not outlive the model it shows.
    std::unique_ptr<AbstractProfileModel> model;
    std::unique_ptr<ProfileTableView> view;
};

// Exactly one visible editor counts as open; none or several give null. Hidden ones are skipped
// because a closed editor can remain a child of the viewport until its deferred deletion runs.
ItemEditor* openEditor(ProfileTableView* view)
{
    QList<ItemEditor*> shown;
    for (ItemEditor* editor : view->viewport()->findChildren<ItemEditor*>()) {
        if (editor->isVisible())
            shown.append(editor);
    }
    return shown.size() == 1 ? shown.first() : nullptr;
}

// While alive, the URLs handed to the desktop for any scheme a link here could carry
// are caught instead of opened.
struct CaughtUrls
{
    // Schemes that are expected to open nothing are listed too. If such a link were opened after
    // all, the test would count it here and the desktop would not start a program.
    const QStringList schemes{"http", "https", "ftp", "mailto", "file", "zubb", "javascript"};
    NuvvTest::UrlCatcher catcher;

    CaughtUrls()
    {
        // Handlers are registered per scheme and called by slot name, so the catcher needs an
        // invokable "open".
        for (const QString& scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    }
    // The registrations point at the catcher, which dies with this object. Left in place, they
    // would send later URLs to a destroyed receiver.
    ~CaughtUrls()
    {
        for (const QString& scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    const QList<QUrl>& urls() const { return catcher.urls; }
};

// A left click on the first line of a value cell, `x` pixels into its text.
void clickValue(ProfileTableView* view, const QModelIndex& cell, int x = 2)
{
    // visualRect() is in viewport coordinates, which is why the click goes to the viewport and not
    // to the view itself.
    const QRect rect = view->visualRect(cell);
    // The text is taken to start 4 pixels inside the cell, across and down. With the default x of
    // 2 the click lands 6 pixels from the cell's left edge.
    const int documentMargin = 4;
    // Half the line height of the cell's own font aims at the middle of the first line, also when
    // the value wraps onto more lines.
    const int firstLine = QFontMetrics(cell.data(Qt::FontRole).value<QFont>()).height() / 2;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      rect.topLeft() + QPoint(documentMargin + x, documentMargin + firstLine));
}

// An account with nothing but telephone numbers in its profile, so that the labels of its details
// table are the telephone labels alone.
const QString pia = QStringLiteral("pia") + domain;

// One number of each type a profile's telephone can have.
QJsonArray phonesOfEveryType()
{
    // The number is the same for each type, so only the type can account for a difference between
    // the rows.
    QJsonArray phones;
    for (const char* type : {"MOBILE", "HOME", "WORK", "VIRTUAL"})
        phones.append(QJsonObject{{"number", "4930100"}, {"type", type}});
    return phones;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. The helpers above the slots are not run as
// tests.
class TestProfileTables : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase and released in cleanupTestCase, not with the test object.
    std::unique_ptr<Factory> m_factory;
    // Not owned. It is fetched after signing in, because the session belongs to that sign-in.
    nuvv::ITalk* m_engine = nullptr;
    // The last version used for a pushed entry. Pushes pass ++m_version, so the first one carries
    // 31, above the 20 used in initTestCase, and each later one is higher than the one before.
    quint64 m_version = 30;

    // Reads the calls recorded since the last clearEngineCalls(). As init() clears them, a test
    // sees just its own calls, and those of one data row are not mixed with the next.
    QList<nuvv::sim::EngineCall> updates() const
    {
        return nuvv::sim::engineCalls(m_engine, QStringLiteral("updateContactInfo"));
    }

    // Anna's entry as receiveAnnasEntry gives it, once the engine's answer has been handled.
    bool hasAnnasEntry() const
    {
        // The code is checked as well as the number, because a type change alone leaves the same
        // digits behind: 4940111222 with code 8 is not yet the stored entry.
        const talk::ContactInfo entry = m_factory->talk()->contactInfo(anna);
        return entry.field(QStringLiteral("e1")).value() == QLatin1String("anna@home.example")
            && entry.field(QStringLiteral("p1")).value() == QLatin1String("4940111222")
            && entry.field(QStringLiteral("p1")).fieldCode() == 10;
    }

    // Address-book changes are recorded under a call of their own, so a test can count them apart
    // from the contact updates.
    QList<nuvv::sim::EngineCall> addressBookUpdates() const
    {
        return nuvv::sim::engineCalls(m_engine, QStringLiteral("updateAddressBookItem"));
    }

    // One number as the engine would deliver it. The tests write it with blanks, such as "+49 40
    // 111222", while Anna's entry holds the same number as 4940111222.
    struct BookPhone
    {
        const char* id;
        int code;
        const char* number;
    };
    // Anna's entry in the address book with these numbers; none removes it.
    void receiveAnnasBookEntry(const QList<BookPhone>& phones)
    {
        nuvv::sim::AddressBookItem item;
        item.setId(anna.toUtf8().constData());
        // Owns the fields while the item refers to them by raw pointer, and keeps them alive until
        // the item has been delivered.
        std::vector<std::unique_ptr<nuvv::sim::Field>> fields;
        for (const BookPhone& phone : phones) {
            fields.emplace_back(engineField(phone.id, phone.code, phone.number));
            item.addField(fields.back().get());
        }
        m_engine->addressBookItemChanged(&item, ++m_version);
        // The entry arrives asynchronously, so the helper waits for the count to match; with no
        // phones it waits for zero. A timeout marks the test as failed but returns only from this
        // helper.
        QTRY_COMPARE(m_factory->talk()->addressBookItem(anna).phones().size(), phones.size());
    }

    // Builds a model filled for one JID. View type 2 is the widest one, used by the tests that are
    // not about privacy.
    template <class Model>
    std::unique_ptr<Model> shown(const QString& jid, int viewType = 2)
    {
        auto model = std::make_unique<Model>(m_factory->talk(), m_factory->accountsController());
        // The JID and the view type are set before the refresh, so that the rows are built for
        // both.
        model->setJid(jid);
        model->setViewType(viewType);
        model->refresh(jid);
        return model;
    }

    // Delivers the own account as if the service had answered. The profile is full, so whatever a
    // table leaves out is left out because of the privacy settings and not for lack of data.
    void storeOwnAccount(const Backend::OwnAccount::PrivacySettings& privacy)
    {
        Backend::OwnAccount own(me);
        QJsonObject profile = fullProfile(me, QStringLiteral("id-me"), QStringLiteral("Maja"));
        own.setAccount(account(profile));
        own.setPrivacySettings(privacy);
        m_factory->accountsController()->onRequestedOwnAccountReceived(own);
    }

    // Shows a model in a real window, because editors, clicks and row heights need a view that has
    // been laid out.
    template <class Model>
    ShownTable table(const QString& jid, bool highlightLinks = true)
    {
        ShownTable shownTable{shown<Model>(jid), std::make_unique<ProfileTableView>(highlightLinks)};
        ProfileTableView* view = shownTable.view.get();
        view->setModel(shownTable.model.get());
        // The labels take just the width they need and the value column gets the rest, which keeps
        // the values on one line for clickValue().
        view->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        view->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
        view->resize(700, 600);
        view->show();
        // If the window does not appear, both pointers come back null. Callers check the view with
        // QVERIFY before they touch it.
        if (!QTest::qWaitForWindowExposed(view))
            return {};
        // Row heights depend on the column widths, which are settled only once the window is
        // shown.
        view->resizeRowsToContents();
        return shownTable;
    }

private slots:
    void initTestCase()
    {
        // Recording is switched on before signing in, so the session is recorded from its start.
        nuvv::sim::recordEngineCalls(true);
        // The application takes ownership of the style, so it is not deleted here.
        QApplication::setStyle(new ApplicationStyle(QStringLiteral("Fusion")));
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_engine = NuvvTest::newestEngineSession();
        // Anna alone is in the roster. That makes her the contact with an editable entry, while
        // Zoe stays a stranger who has just an account.
        NuvvTest::receiveRoster(m_engine, {{anna}}, 10);
        receiveAnnasEntry(m_engine, 20);
        // Waited for because the tests address Anna's rows by number, which works only when her
        // entry is there.
        QTRY_VERIFY(m_factory->talk()->hasContactInfo(anna));
        // Three accounts cover the cases: Anna with a full profile, Zoe whose first name is
        // written as a link to show that markup stays text, and Pia with one number of each type.
        m_factory->accountsController()->onRequestedAccountsReceived(
            {{anna, account(fullProfile(anna, QStringLiteral("id-anna"), QStringLiteral("Anna")))},
             {zoe, account(fullProfile(zoe, QStringLiteral("id-zoe"),
                                       QStringLiteral("<a href='file:///etc/passwd'>x</a>")))},
             {pia, account(QJsonObject{{"username", pia}, {"id", "id-pia"}, {"phones", phonesOfEveryType()}})}},
            1);
        QTRY_VERIFY(m_factory->accountsController()->containsAccount(zoe));
        m_factory->accountsController()->onRequestedCountriesInfoReceived(
            {{QStringLiteral("DE"), Backend::CountryInfo(QStringLiteral("DE"))}}, "c1");
        Backend::LanguageInfo english(QStringLiteral("en"));
        english.setName(QStringLiteral("English"));
        m_factory->accountsController()->onRequestedLanguagesInfoReceived({{QStringLiteral("en"), english}}, "l1");
        // The country's name is waited for here, before any test reads a City/Country row.
        QTRY_VERIFY(!m_factory->accountsController()->countryInfo(QStringLiteral("DE")).translatedName().isEmpty());
    }
    // Runs before each test and before each data row. The colour scheme is set again because
    // mistyIcons leaves Misty behind.
    void init()
    {
        nuvv::sim::clearEngineCalls(m_engine);
        appStyle()->setColorScheme(ApplicationStyle::Onyx);
    }
    void cleanupTestCase() { m_factory.reset(); }

    // The own profile shows a field when its privacy value lies within the audience; a
    // field never set counts as private.
    void ownProfileFollowsAudience_data()
    {
        QTest::addColumn<int>("viewType");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QStringList>("details");
        // The view type numbers do not rise with the audience: 1 is the public, 4 is friends and 2
        // shows everything. The details grow from two rows to three to nine.
        QTest::newRow("public") << 1 << QStringList{"ZubbApp", "First Name"}
                                << QStringList{"Website", "City/Country"};
        QTest::newRow("friends") << 4 << QStringList{"ZubbApp", "First Name", "Last Name"}
                                 << QStringList{"Website", "Mobile", "City/Country"};
        QTest::newRow("all") << 2 << QStringList{"ZubbApp", "First Name", "Last Name"}
                             << QStringList{"Primary Email", "Website", "Mobile", "Birthdate", "Gender",
                                            "Languages", "City/Country", "TimeZone", "About me"};
    }
    void ownProfileFollowsAudience()
    {
        QFETCH(int, viewType);
        QFETCH(QStringList, header);
        QFETCH(QStringList, details);
        using Key = Backend::OwnAccount::PrivateSettings;
        // Birthdate, Gender, Languages, TimeZone and About me get no setting here, so they stand
        // for the unset fields and are expected only in the "all" case. The e-mail address is
        // private by an explicit setting.
        storeOwnAccount({{Key::firstNameSettings, Backend::OwnAccount::PUBLIC},
                         {Key::lastNameSettings, Backend::OwnAccount::FRIENDS},
                         {Key::websiteSettings, Backend::OwnAccount::PUBLIC},
                         {Key::phoneSettings, Backend::OwnAccount::FRIENDS},
                         {Key::citySettings, Backend::OwnAccount::PRIVATE},
                         {Key::emailSettings, Backend::OwnAccount::PRIVATE}});
        // The account is the same for each data row, so from the second row on this passes at
        // once, with the settings already in place.
        QTRY_COMPARE(m_factory->accountsController()->ownAccount().account().firstName(), QStringLiteral("Maja"));
        const auto headerModel = shown<ProfileHeaderModel>(me, viewType);
        const auto detailsModel = shown<ProfileDetailsModel>(me, viewType);
        QCOMPARE(labelsOf(*headerModel), header);
        QCOMPARE(labelsOf(*detailsModel), details);
        // The city is private: only the country is left for the public.
        const int place = rowOfLabel(*detailsModel, QStringLiteral("City/Country"));
        // The comparison works in both directions: the text has to start with the city for view
        // type 2 and must not do so for types 1 and 4.
        QCOMPARE(detailsModel->index(place, 3).data().toString().startsWith(QStringLiteral("Berlin, ")),
                 viewType == 2);
    }

    // Another user's every field with data shows, whatever the own table says; values
    // are text, never markup; a stranger gets no add rows.
    void strangerShowsEveryFieldAsText()
    {
        const auto header = shown<ProfileHeaderModel>(zoe);
        const auto details = shown<ProfileDetailsModel>(zoe);
        QCOMPARE(header->index(0, 3).data().toString(), QStringLiteral("zoe"));
        // A name stands isolated, so that its direction marks turn only its own words.
        QCOMPARE(header->index(1, 3).data().toString(),
                 QStringLiteral("\u2068&lt;a href='file:///etc/passwd'&gt;x&lt;/a&gt;\u2069"));
        // The display text is escaped because it is laid out as rich text, where a bare tag would
        // become a link. The edit role keeps the plain characters, as an editor has to show them.
        QCOMPARE(header->index(1, 3).data(Qt::EditRole).toString(),
                 QStringLiteral("\u2068<a href='file:///etc/passwd'>x</a>\u2069"));
        QCOMPARE(labelsOf(*details),
                 (QStringList{"Primary Email", "Website", "Mobile", "Birthdate", "Gender", "Languages",
                              "City/Country", "TimeZone", "About me"}));
        QCOMPARE(details->index(2, 3).data().toString(), QStringLiteral("+4930123456"));
        QCOMPARE(details->index(4, 3).data().toString(), QStringLiteral("Female"));
        // The expected text comes from the same toString(), so the test checks the date and not a
        // particular way of writing it.
        QCOMPARE(details->index(3, 3).data().toString(),
                 (Backend::Account::Birthday{5, 3, 1990}.toString()));
        // Column 3 is bold and editable, nothing is selectable.
        QCOMPARE(details->index(0, 3).data(Qt::FontRole).value<QFont>().weight(), int(QFont::Bold));
        QCOMPARE(details->index(0, 1).data(Qt::FontRole).value<QFont>().weight(), int(QFont::Normal));
        // The flag is set even for values that cannot be changed, because it is also what lets the
        // view open its read-only viewer on them. Whether a value may be changed is told by
        // EditableRole.
        QCOMPARE(details->flags(details->index(0, 3)),
                 Qt::ItemIsEnabled | Qt::ItemNeverHasChildren | Qt::ItemIsEditable);
        // A row past the end gives an invalid value and does not fall back to another row.
        QVERIFY(!details->index(99, 3).data().isValid());
    }

    // An account's numbers carry their type's label, as the call menu names them.
    void accountPhonesAreLabelledByType()
    {
        // WORK reads as "Office" and VIRTUAL as "Other". The labels follow the order in which the
        // account lists its numbers.
        QCOMPARE(labelsOf(*shown<ProfileDetailsModel>(pia)), (QStringList{"Mobile", "Home", "Office", "Other"}));
    }

    // Anna is a contact: her address-book entry follows her profile, with add rows for
    // e-mail and telephone; the stored note replaces "Add notes".
    void contactShowsEntryAndAddRows()
    {
        const auto details = shown<ProfileDetailsModel>(anna);
        // Rows 0 to 8 come from the account, the same nine as in Zoe's table. Anna's entry starts
        // at row 9, so "+10" and "+12" are the add rows right after her e-mail address and her
        // telephone number.
        QCOMPARE(labelsOf(*details).mid(9),
                 (QStringList{"Home Email", "+10", "Mobile work", "+12", "Notes"}));
        const int email = 9;
        QCOMPARE(details->index(email, 3).data().toString(), QStringLiteral("anna@home.example"));
        QCOMPARE(details->index(email, 3).data(AbstractProfileModel::FieldIdRole).toString(), QStringLiteral("e1"));
        // The role holds the position in the editor's type box and not the engine's code: here 0
        // for a home address, and 1 below for the work number whose code is 10.
        QCOMPARE(details->index(email, 3).data(AbstractProfileModel::FieldTypeRole).toInt(), 0);
        QVERIFY(details->index(email, 4).data(Qt::DecorationRole).isValid());
        QVERIFY(addRowOf(*details, 2) == 10);
        QCOMPARE(details->index(11, 3).data().toString(), QStringLiteral("+4940111222"));
        QCOMPARE(details->index(11, 3).data(AbstractProfileModel::FieldTypeRole).toInt(), 1);
        QVERIFY(addRowOf(*details, 1) == 12);
        QCOMPARE(details->index(13, 1).data().toString(), QStringLiteral("Notes"));
        // There can be one note, so no add row for notes remains once a note is stored.
        QCOMPARE(addRowOf(*details, 3), -1);
        QVERIFY(details->index(10, 3).data().toString().contains(QStringLiteral("Add email")));
        // An add row shows a prompt in its value cell, which must not be mistaken for a value to
        // edit.
        QVERIFY(!details->index(10, 3).data(AbstractProfileModel::EditableRole).toBool());
    }

    // A change for another JID leaves the rows alone; one for the shown JID rebuilds them.
    void refreshOnlyForShownJid()
    {
        const auto details = shown<ProfileDetailsModel>(anna);
        QSignalSpy reset(details.get(), &QAbstractItemModel::modelReset);
        // The signal is emitted directly and handled before emit returns, so the spy can be read
        // without waiting.
        emit m_factory->accountsController()->accountsChanged({zoe});
        QCOMPARE(reset.size(), 0);
        emit m_factory->accountsController()->accountsChanged({anna});
        QCOMPARE(reset.size(), 1);
        // This model was given no JID. An empty JID in the change equals its unset one, and that
        // match must not cause a rebuild.
        ProfileDetailsModel empty(m_factory->talk(), m_factory->accountsController());
        QSignalSpy emptyReset(&empty, &QAbstractItemModel::modelReset);
        emit m_factory->accountsController()->accountsChanged({QString()});
        QCOMPARE(emptyReset.size(), 0);
    }

    // Committing an edited row sends Anna's whole entry with the field replaced under its
    // id and the code of the chosen type; the same text and type send nothing.
    void commitSendsTheEntry_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fieldType");
        QTest::addColumn<QStringList>("sent");
        // Expected fields read id/code/value. Here the type goes from 0 to 1, so e1 changes from
        // code 22 to 23, while the note and the number are sent along untouched.
        QTest::newRow("email to work") << 9 << "anna@work.example" << 1
                                       << QStringList{"e1/23/anna@work.example", "n1/41/Choir on Fridays",
                                                      "p1/10/4940111222"};
        // Type 2 turns code 10 into 8, and the plus sign is dropped: "+4940999" goes out as
        // 4940999.
        QTest::newRow("phone to mobile") << 11 << "+4940999" << 2
                                         << QStringList{"e1/22/anna@home.example", "n1/41/Choir on Fridays",
                                                        "p1/8/4940999"};
        QTest::newRow("note") << 13 << "Choir on Mondays" << 0
                              << QStringList{"e1/22/anna@home.example", "n1/41/Choir on Mondays",
                                             "p1/10/4940111222"};
        // The text equals the stored 4940111222 as the table shows it, and type 1 is how code 10
        // is shown, so there is nothing to send.
        QTest::newRow("unchanged") << 11 << "+4940111222" << 1 << QStringList();
    }
    void commitSendsTheEntry()
    {
        QFETCH(int, row);
        QFETCH(QString, text);
        QFETCH(int, fieldType);
        QFETCH(QStringList, sent);
        const auto details = shown<ProfileDetailsModel>(anna);
        QSignalSpy changed(details.get(), &QAbstractItemModel::dataChanged);
        details->commitRow(details->index(row, 3), text, fieldType);
        // The row announces a change even when nothing is sent, since it also stops being edited.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(updates().size(), sent.isEmpty() ? 0 : 1);
        // Nothing went to the engine, so there is no stored entry to bring back.
        if (sent.isEmpty())
            return;
        const QVariant update = updates().first().arguments.value(0);
        QCOMPARE(update.toMap().value(QStringLiteral("jid")).toString(), anna);
        QCOMPARE(fieldsOf(update), sent);
        // The engine's answer restores the stored entry for the next case.
        receiveAnnasEntry(m_engine, ++m_version);
    }

    // Only the digits of a number edited: the number keeps its kind, whichever of the kinds
    // the service keeps it is, under its id, so that it replaces the old number.
    void editedDigitsKeepTheKind_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("shownType");
        // Several codes share one shown type: 14 and 10 both read as 1, 13 and 9 both as 0. The
        // type alone cannot give the code back, so a number with code 9 committed as type 0 must
        // go out with 9 and not with 13.
        QTest::newRow("office") << 14 << 1;
        QTest::newRow("home") << 13 << 0;
        QTest::newRow("mobile home") << 9 << 0;
        QTest::newRow("mobile work") << 10 << 1;
        QTest::newRow("mobile") << 8 << 2;
        QTest::newRow("other") << 15 << 3;
    }
    void editedDigitsKeepTheKind()
    {
        QFETCH(int, code);
        QFETCH(int, shownType);
        // This entry replaces Anna's whole entry with a single number, which is why the expected
        // update below holds just one field.
        nuvv::sim::ContactInfo info;
        info.setJid(nuvv::sim::jid(anna).get());
        std::unique_ptr<nuvv::sim::Field> phone(engineField("o1", code, "4940333444"));
        info.addField(phone.get());
        m_engine->contactInfoChanged(&info, ++m_version);
        QTRY_VERIFY(!m_factory->talk()->contactInfo(anna).field(QStringLiteral("o1")).id().isEmpty());
        const auto details = shown<ProfileDetailsModel>(anna);
        // Looked up by field id, because the row's label changes with the code under test.
        int row = 0;
        while (row < details->rowCount()
               && details->index(row, 3).data(AbstractProfileModel::FieldIdRole).toString() != QLatin1String("o1"))
            ++row;
        QVERIFY(row < details->rowCount());
        QCOMPARE(details->index(row, 3).data(AbstractProfileModel::FieldTypeRole).toInt(), shownType);

        details->commitRow(details->index(row, 3), QStringLiteral("+4940333555"), shownType);
        QCOMPARE(updates().size(), 1);
        QCOMPARE(fieldsOf(updates().first().arguments.value(0)),
                 QStringList{QStringLiteral("o1/%1/4940333555").arg(code)});
        receiveAnnasEntry(m_engine, ++m_version);
        // Waits until p1 is back, which means o1 is gone. Otherwise the next data row could find
        // the old o1 and go on before its own entry has arrived.
        QTRY_VERIFY(!m_factory->talk()->contactInfo(anna).field(QStringLiteral("p1")).id().isEmpty());
    }

    // An empty text removes the row and clears its field on the engine; add rows and
    // rows outside the table are left alone.
    void emptyCommitRemovesRow()
    {
        const auto details = shown<ProfileDetailsModel>(anna);
        const int rows = details->rowCount();
        // Three calls that must do nothing: a commit on the add row 10, a removal beyond the last
        // row, and a removal of row 0, which comes from the account and not from Anna's entry.
        details->commitRow(details->index(10, 3), QStringLiteral("x"), 0);
        details->removeEditRow(rows + 3);
        details->removeEditRow(0);
        QCOMPARE(details->rowCount(), rows);
        QCOMPARE(updates().size(), 0);
        details->commitRow(details->index(9, 3), QString(), 0);
        QCOMPARE(details->rowCount(), rows - 1);
        // With the e-mail row gone, the add row moves up from 10 to 9.
        QCOMPARE(details->index(9, 3).data(AbstractProfileModel::AddRowRole).toBool(), true);
        // The removed field is sent under its id with an empty value and not just left out, which
        // is how the engine learns that it has to be cleared.
        QCOMPARE(fieldsOf(updates().value(0).arguments.value(0)),
                 (QStringList{"e1/22/", "n1/41/Choir on Fridays", "p1/10/4940111222"}));
        receiveAnnasEntry(m_engine, ++m_version);
    }

    // A number of Anna's that the address book holds too changes or goes there as well
    // (the phone book offers both lists' numbers); her other address-book number stays.
    void numberEditFollowsAddressBookTwin_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fieldType");
        QTest::addColumn<QStringList>("sent");
        // The number is found in the address book although it is written differently there:
        // 4940111222 matches "+49 40 111222". The twin keeps its own code 14, even though p1 has
        // 10, because the type was not changed.
        QTest::newRow("digits") << "+4940111333" << 1 << QStringList{"b1/14/4940111333", "b2/8/4930777000"};
        // A newly chosen type applies to the twin too: type 2 turns its code 14 into 8, the same
        // code p1 would get.
        QTest::newRow("type") << "+4940111222" << 2 << QStringList{"b1/8/4940111222", "b2/8/4930777000"};
        // Removing the number empties b1 under its id. The other number b2 is still listed, so the
        // update holds the whole address-book entry.
        QTest::newRow("removed") << "" << 1 << QStringList{"b1/14/", "b2/8/4930777000"};
    }
    void numberEditFollowsAddressBookTwin()
    {
        QFETCH(QString, text);
        QFETCH(int, fieldType);
        QFETCH(QStringList, sent);
        // An earlier test may have restored the entry without waiting for it, so the full entry is
        // awaited before rows are addressed by number.
        QTRY_VERIFY(hasAnnasEntry());
        receiveAnnasBookEntry({{"b1", 14, "+49 40 111222"}, {"b2", 8, "+49 30 777000"}});
        // Cleared again after the setup, so that the counts below hold only what the commit sends.
        nuvv::sim::clearEngineCalls(m_engine);
        const auto details = shown<ProfileDetailsModel>(anna);
        QCOMPARE(details->index(11, 3).data(AbstractProfileModel::FieldIdRole).toString(), QStringLiteral("p1"));

        details->commitRow(details->index(11, 3), text, fieldType);
        const QList<nuvv::sim::EngineCall> bookUpdates = addressBookUpdates();
        QCOMPARE(bookUpdates.size(), 1);
        // The address-book update names the contact under "id", while the contact update uses
        // "jid".
        QCOMPARE(bookUpdates.first().arguments.value(0).toMap().value(QStringLiteral("id")).toString(), anna);
        QCOMPARE(fieldsOf(bookUpdates.first().arguments.value(0)), sent);
        QCOMPARE(updates().size(), 1);
        // Removes the address-book entry, so that later telephone edits find no twin.
        receiveAnnasBookEntry({});
        receiveAnnasEntry(m_engine, ++m_version);
    }

    // A number the address book does not hold leaves the address book alone.
    void numberWithoutTwinLeavesAddressBook()
    {
        QTRY_VERIFY(hasAnnasEntry());
        // The address book is not empty here: it holds another number, which must not be taken for
        // a match.
        receiveAnnasBookEntry({{"b2", 8, "+49 30 777000"}});
        nuvv::sim::clearEngineCalls(m_engine);
        const auto details = shown<ProfileDetailsModel>(anna);
        details->commitRow(details->index(11, 3), QStringLiteral("+4940111333"), 1);
        QCOMPARE(updates().size(), 1);
        QCOMPARE(addressBookUpdates().size(), 0);
        receiveAnnasBookEntry({});
        receiveAnnasEntry(m_engine, ++m_version);
    }

    // A new row is an empty "Other" editor row before the add row; committed, its field
    // gets a new id.
    void newRowStartsEmpty()
    {
        const auto details = shown<ProfileDetailsModel>(anna);
        // Row 12 is the telephone add row. The new row takes its place and pushes it down to 13.
        details->insertEditRow(12, 1);
        const QModelIndex added = details->index(12, 3);
        QCOMPARE(details->index(12, 1).data().toString(), QStringLiteral("Phone"));
        QCOMPARE(added.data(AbstractProfileModel::FieldTypeRole).toInt(), 3);
        QVERIFY(added.data(AbstractProfileModel::EditingRole).toBool());
        QVERIFY(details->index(13, 3).data(AbstractProfileModel::AddRowRole).toBool());
        details->commitRow(added, QStringLiteral("+111"), 3);
        const QStringList sent = fieldsOf(updates().value(0).arguments.value(0));
        // The three stored fields and the new one.
        QCOMPARE(sent.size(), 4);
        // The id is made up at commit time, so only the code and the number are compared. A new
        // "Other" number goes out with code 11, although a stored code 15 is shown as that type
        // too.
        QVERIFY(sent.filter(QStringLiteral("/11/111")).size() == 1);
        receiveAnnasEntry(m_engine, ++m_version);
    }

    // A rename goes out as the address-book name, white space simplified.
    void renameSendsSimplifiedName()
    {
        const auto header = shown<ProfileHeaderModel>(anna);
        header->renameContact(QStringLiteral("  Anna \t Maria  "));
        // The blanks at both ends are dropped, and the blank, tab and blank in the middle become
        // one. The name goes out as a field with code 4; its id is left open.
        QCOMPARE(fieldsOf(updates().value(0).arguments.value(0)).filter(QStringLiteral("/4/Anna Maria")).size(), 1);
        receiveAnnasEntry(m_engine, ++m_version);
    }

    // An unknown network size is asked for; a known one shows grouped, 0 never.
    void networkSize()
    {
        NuvvTest::TestService& service = NuvvTest::signInService();
        service.clearLog();
        // Counts the logged requests for Anna's network size by the end of their path, so the
        // server part does not matter.
        const auto count = [&service] {
            int asked = 0;
            for (const NuvvTest::LoggedRequest& request : service.requests())
                asked += request.path.endsWith(QStringLiteral("/id-anna/size")) ? 1 : 0;
            return asked;
        };
        const auto header = shown<ProfileHeaderModel>(anna);
        header->refresh(anna);
        // At least one, not exactly one: shown() has already refreshed the model and the line
        // above does it again.
        QTRY_VERIFY(count() >= 1);
        QCOMPARE(rowOfLabel(*header, QStringLiteral("Network")), -1);

        Backend::Account sized = account(fullProfile(anna, QStringLiteral("id-anna"), QStringLiteral("Anna")));
        sized.setNetworkSize(0);
        m_factory->accountsController()->onRequestedAccountsReceived({{anna, sized}}, 2);
        // Waits for the known size 0 to be stored. Without this the check below would only repeat
        // the case of the unknown size.
        QTRY_COMPARE(m_factory->accountsController()->account(anna).networkSize(), 0);
        QCOMPARE(rowOfLabel(*header, QStringLiteral("Network")), -1);
        sized.setNetworkSize(12345);
        m_factory->accountsController()->onRequestedAccountsReceived({{anna, sized}}, 3);
        // Greater than 0 is enough, because row 0 is the ZubbApp row and a missing label gives -1.
        QTRY_VERIFY(rowOfLabel(*header, QStringLiteral("Network")) > 0);
        // Formatted with the default locale, so the expected grouping follows the machine: an
        // English locale gives 12,345.
        QCOMPARE(header->index(rowOfLabel(*header, QStringLiteral("Network")), 3).data().toString(),
                 QLocale().toString(12345));
    }

    // Misty: the header rows show their Misty icons, the details rows none.
    void mistyIcons()
    {
        const auto header = shown<ProfileHeaderModel>(anna);
        const auto details = shown<ProfileDetailsModel>(anna);
        QVERIFY(header->index(0, 0).data(Qt::DecorationRole).isValid());
        QVERIFY(details->index(0, 0).data(Qt::DecorationRole).isValid());
        // Rendered to an image before the switch, because icons cannot be compared directly. After
        // the switch the same model is asked again without a refresh, so it has to look up the
        // scheme each time.
        const QImage onyx = header->index(0, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
        appStyle()->setColorScheme(ApplicationStyle::Misty);
        const QImage misty = header->index(0, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
        QVERIFY(!misty.isNull());
        QVERIFY(misty != onyx);
        QVERIFY(!details->index(0, 0).data(Qt::DecorationRole).isValid());
    }

    // An empty cell paints nothing at all, not even its background.
    void emptyCellPaintsNothing()
    {
        ShownTable shownTable = table<ProfileDetailsModel>(anna);
        ProfileTableView* view = shownTable.view.get();
        QVERIFY(view);
        // Starts fully transparent, so that a single painted pixel makes it differ from the
        // untouched image below.
        QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = QRect(0, 0, 200, 40);
        // Focus, selection and a red base colour are what would tempt a delegate to draw a
        // background or a frame.
        option.state |= QStyle::State_HasFocus | QStyle::State_Selected;
        option.palette.setColor(QPalette::Base, Qt::red);
        view->profileDelegate()->paint(&painter, option, shownTable.model->index(0, 2));
        // The painter has to let go of the image before it is compared.
        painter.end();
        QImage empty(image.size(), image.format());
        empty.fill(Qt::transparent);
        QCOMPARE(image, empty);
    }

    // A right release anywhere is a context-menu request and goes no further.
    void rightReleaseIsMenuRequest()
    {
        ShownTable shownTable = table<ProfileDetailsModel>(anna);
        ProfileTableView* view = shownTable.view.get();
        QVERIFY(view);
        QSignalSpy requested(view->profileDelegate(), &ProfileItemDelegate::contextMenuRequested);
        // A label cell, not a value cell, to show that the request does not depend on the column.
        const QModelIndex cell = shownTable.model->index(1, 1);
        QStyleOptionViewItem option;
        option.rect = view->visualRect(cell);
        QMouseEvent release(QEvent::MouseButtonRelease, option.rect.center(), view->mapToGlobal(option.rect.center()),
                            Qt::RightButton, Qt::NoButton, Qt::NoModifier);
        // Called through the base class, where editorEvent() is public.
        QAbstractItemDelegate* delegate = view->profileDelegate();
        // A result of true says that the event has been used up, so the view does nothing more
        // with it.
        QVERIFY(delegate->editorEvent(&release, shownTable.model.get(), option, cell));
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.first().value(0).toModelIndex(), cell);
    }

    // A new telephone row's editor starts at "Other"; its type box offers the four types.
    void newPhoneRowStartsAtOther()
    {
        ShownTable shownTable = table<ProfileDetailsModel>(anna);
        ProfileTableView* view = shownTable.view.get();
        QVERIFY(view);
        shownTable.model->insertEditRow(12, ItemEditor::Phone);
        // Making the cell current is what opens the editor; the test makes no separate call to
        // start editing.
        view->setCurrentIndex(shownTable.model->index(12, 3));
        ItemEditor* editor = openEditor(view);
        QVERIFY(editor);
        QCOMPARE(editor->typeBox()->currentText(), QStringLiteral("Other"));
        QCOMPARE(editor->typeBox()->count(), 4);
        QVERIFY(editor->text().isEmpty());
    }

    // Escape neither closes nor reverts an address-book editor; Return commits it, the
    // telephone input through the view, the notes input through its own Return.
    void editorKeys_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        // Only the number is typed, so the type stays as it was and code 10 goes out again with
        // the new digits.
        QTest::newRow("phone") << "Mobile work" << "+4940777" << "p1/10/4940777";
        QTest::newRow("notes") << "Notes" << "Choir on Sundays" << "n1/41/Choir on Sundays";
    }
    void editorKeys()
    {
        QFETCH(QString, label);
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        ShownTable shownTable = table<ProfileDetailsModel>(anna);
        ProfileTableView* view = shownTable.view.get();
        QVERIFY(view);
        // A refresh closes open editors: Anna's stored entry is shown before editing.
        const auto restored = [&shownTable] {
            const AbstractProfileModel& model = *shownTable.model;
            return model.index(rowOfLabel(model, QStringLiteral("Mobile work")), 3).data(Qt::EditRole).toString()
                    == QStringLiteral("+4940111222")
                && model.index(rowOfLabel(model, QStringLiteral("Notes")), 3).data(Qt::EditRole).toString()
                    == QStringLiteral("Choir on Fridays");
        };
        QTRY_VERIFY(restored());
        // A late answer from an earlier test could still refresh the table after the first check
        // and close the editor. The entry therefore has to be right both before and after this
        // pause.
        QTest::qWait(200);
        QVERIFY(restored());
        nuvv::sim::clearEngineCalls(m_engine);
        const int row = rowOfLabel(*shownTable.model, label);
        shownTable.model->setEditing(row);
        view->setCurrentIndex(shownTable.model->index(row, 3));
        ItemEditor* editor = openEditor(view);
        QVERIFY(editor);
        // The type reads as the row calls the field ("Mobile work", not a bare "Work").
        if (editor->kind() == ItemEditor::Phone)
            QCOMPARE(editor->typeBox()->currentText(), label);
        QWidget* input = editor->input();
        // Selects the stored text, so that the typed text replaces it.
        QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(input, typed);
        // Read back from the editor, so that the check after Escape compares the editor with
        // itself and not with the way the input formats a number.
        const QString shown = editor->text();
        QTest::keyClick(input, Qt::Key_Escape);
        // Gives a deferred close the time to happen; without it the next check could pass too
        // early.
        QTest::qWait(50);
        QCOMPARE(openEditor(view), editor);
        QCOMPARE(editor->text(), shown);
        QCOMPARE(updates().size(), 0);
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_COMPARE(updates().size(), 1);
        // Only the edited field is looked for. The message lists all fields sent, which shows on
        // failure what went out in its place.
        QVERIFY2(fieldsOf(updates().first().arguments.value(0)).contains(sent),
                 qPrintable(fieldsOf(updates().first().arguments.value(0)).join(QLatin1Char(' '))));
        QTRY_VERIFY(!openEditor(view));
        // The engine answers with the stored entry; the stored one comes back after it.
        const auto shows = [&shownTable, &label](const QString& value) {
            const AbstractProfileModel& model = *shownTable.model;
            return model.index(rowOfLabel(model, label), 3).data(Qt::EditRole).toString() == value;
        };
        QTRY_VERIFY(shows(typed));
        // Shown at once: the engine's answer is waited for, so that it comes before the stored one.
        QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
        // A step of 100 leaves room for versions that the engine's own answer may have used, so
        // that the stored entry still counts as the newer one.
        m_version += 100;
        receiveAnnasEntry(m_engine, m_version);
        QTRY_VERIFY(restored());
    }

    // A value that is not an address-book entry opens in a read-only viewer with all of
    // its text selected for copying; typing changes nothing.
    void viewerSelectsReadOnlyText()
    {
        ShownTable shownTable = table<ProfileDetailsModel>(anna);
        ProfileTableView* view = shownTable.view.get();
        QVERIFY(view);
        const QModelIndex website = shownTable.model->index(rowOfLabel(*shownTable.model, QStringLiteral("Website")), 3);
        QVERIFY(website.isValid());
        view->setCurrentIndex(website);
        QTextEdit* viewer = nullptr;
        // Direct children only, so that a text edit inside an address-book editor is not taken for
        // the viewer.
        for (QTextEdit* open : view->viewport()->findChildren<QTextEdit*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (open->isVisible())
                viewer = open;
        }
        QVERIFY(viewer);
        QVERIFY(viewer->isReadOnly());
        const QString text = viewer->toPlainText();
        QVERIFY(text.contains(QStringLiteral("example.org")));
        // selectedText() uses paragraph separators for line breaks, so this comparison relies on
        // the value being a single line.
        QCOMPARE(viewer->textCursor().selectedText(), text);
        // With all the text selected, one key would replace it and Backspace would clear it if the
        // viewer accepted input.
        QTest::keyClicks(viewer, QStringLiteral("x"));
        QTest::keyClick(viewer, Qt::Key_Backspace);
        QCOMPARE(viewer->toPlainText(), text);
        QCOMPARE(updates().size(), 0);
    }

    // A link in a value cell opens only for the web, FTP and mail schemes; "tel" is
    // dialled in the client; any other scheme, "file" included, opens nothing. The link is
    // found where it is painted, even after a cell in another font was laid out.
    void linkClickFollowsScheme_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("dialled");
        // Each row names the URL expected at the desktop and the number expected to be dialled.
        // Both left empty means that the click must do nothing.
        QTest::newRow("http") << "http://example.org/a" << "http://example.org/a" << "";
        QTest::newRow("https") << "https://example.org/" << "https://example.org/" << "";
        QTest::newRow("ftp") << "ftp://example.org/f.txt" << "ftp://example.org/f.txt" << "";
        QTest::newRow("mailto") << "mailto:anna@example.org" << "mailto:anna@example.org" << "";
        // QUrl writes the scheme in lower case, so the link must be accepted whatever its case and
        // arrives as "http".
        QTest::newRow("upper-case scheme") << "HTTP://example.org/" << "http://example.org/" << "";
        QTest::newRow("tel") << "tel:+4930123456" << "" << "+4930123456";
        QTest::newRow("file") << "file:///etc/passwd" << "" << "";
        QTest::newRow("custom scheme") << "zubb:call?jid=anna" << "" << "";
        QTest::newRow("javascript") << "javascript:alert(1)" << "" << "";
    }
    void linkClickFollowsScheme()
    {
        QFETCH(QString, href);
        QFETCH(QString, opened);
        QFETCH(QString, dialled);
        // A plain model stands in for the profile model, so that a cell can hold any link. Its six
        // columns keep the value in column 3, where clickValue() callers expect it.
        QStandardItemModel model(2, 6);
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 6; ++column) {
                auto* item = new QStandardItem;
                // Not editable, so that the click reaches the link and does not open an editor
                // over it.
                item->setEditable(false);
                model.setItem(row, column, item);
            }
        }
        const QFont font = Fonts::normal11();
        const QString prefix = QStringLiteral("Write to ");
        // Twelve wide letters make a link broad enough that a click on its middle does not depend
        // on a pixel or two.
        const QString linkText(12, QLatin1Char('m'));
        model.item(0, 3)->setText(QStringLiteral("%1<a href=\"%2\">%3</a>").arg(prefix, href, linkText));
        model.item(0, 3)->setFont(font);
        // A row in a large font after it: the last one laid out for painting.
        QFont large = font;
        large.setPointSize(font.pointSize() * 3);
        model.item(1, 3)->setText(QStringLiteral("Plain"));
        model.item(1, 3)->setFont(large);
        ProfileTableView view(false);
        view.setModel(&model);
        // The value column takes the width, so that the link stays on the first line.
        for (int column : {0, 1, 2, 4, 5})
            view.setColumnWidth(column, 20);
        view.horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
        view.resize(500, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.resizeRowsToContents();
        // Moves over the row in the large font just before the click. A layout left over from that
        // cell would put the link in another place, and the click would miss it.
        QTest::mouseMove(view.viewport(), view.visualRect(model.index(1, 3)).center());
        CaughtUrls caught;
        QSignalSpy phoneClicks(&view, &ProfileTableView::phoneNumberClicked);
        const QFontMetrics metrics(font);
        // The offset is the width of "Write to " and half the width of the link, both measured in
        // the cell's own font, which is the middle of the link.
        clickValue(&view, model.index(0, 3),
                   metrics.horizontalAdvance(prefix) + metrics.horizontalAdvance(linkText) / 2);
        QCOMPARE(caught.urls().size(), opened.isEmpty() ? 0 : 1);
        if (!opened.isEmpty())
            QCOMPARE(caught.urls().first(), QUrl(opened));
        // A dialled number comes as a signal of the view and not as a URL, so for "tel" the
        // catcher stays empty while this count is 1.
        QCOMPARE(phoneClicks.size(), dialled.isEmpty() ? 0 : 1);
        if (!dialled.isEmpty())
            QCOMPARE(phoneClicks.first().value(0).toString(), dialled);
    }

    // In a stranger's profile the website opens in the browser, the telephone number is
    // dialled, and a name written as a file link is text that opens nothing.
    void profileLinksFromValues()
    {
        // Zoe's account is delivered again with the name written as a link, so the test does not
        // depend on what earlier tests stored for her.
        m_factory->accountsController()->onRequestedAccountsReceived(
            {{zoe, account(fullProfile(zoe, QStringLiteral("id-zoe"), QStringLiteral("<a href='file:///etc/passwd'>x</a>")))}},
            4);
        QTRY_VERIFY(m_factory->accountsController()->containsAccount(zoe));
        ShownTable details = table<ProfileDetailsModel>(zoe);
        ShownTable header = table<ProfileHeaderModel>(zoe);
        QVERIFY(details.view);
        QVERIFY(header.view);
        CaughtUrls caught;
        QSignalSpy phoneClicks(details.view.get(), &ProfileTableView::phoneNumberClicked);
        clickValue(header.view.get(), header.model->index(1, 3));
        // The catches are noted after each click and compared at the end, so that a URL can be
        // traced to the cell that opened it.
        const int afterName = caught.urls().size();
        clickValue(details.view.get(), details.model->index(rowOfLabel(*details.model, QStringLiteral("Website")), 3));
        const QList<QUrl> afterWebsite = caught.urls();
        clickValue(details.view.get(), details.model->index(rowOfLabel(*details.model, QStringLiteral("Mobile")), 3));
        QCOMPARE(afterName, 0);
        QCOMPARE(afterWebsite, QList<QUrl>{QUrl(QStringLiteral("http://www.example.org"))});
        // Still one after the click on the telephone number: it was dialled and not also opened as
        // a URL.
        QCOMPARE(caught.urls().size(), 1);
        QCOMPARE(phoneClicks.size(), 1);
        QCOMPARE(phoneClicks.first().value(0).toString(), QStringLiteral("+4930123456"));
    }

};

// The class is declared in a source file, so the moc output has to be included after it; without
// that its signals and slots would have no meta-object code to link.
NUVV_TEST_MAIN(TestProfileTables)
#include "tst_profiletables.moc"
