/*
 * Drives the own-profile editor with real key and mouse input against a service process started
 * for the run, then checks the outcome by signing in as other users and asking for the same
 * profile. One service and one signed-in factory serve the whole run, while each test, and each
 * data row, gets a new editor widget. Nothing resets the service between tests, so what one saves
 * is still there for the next. Expected texts such as the city or birthday come from the demo data
 * and must change with it.
 */
#include "testmain.h"

#include "signedin.h"
#include "support/devservice/devserviceclient.h"
#include "support/devservice/devserviceprocess.h"
#include "toplevelwidgets.h"

#include "accountscontroller.h"
#include "editprofile/editprofilesettingspage.h"
#include "editprofile/editprofiletabbar.h"
#include "editprofile/editprofilewidget.h"
#include "editprofile/privacycombobox.h"
#include "profile/profilewidget.h"
#include "requests/accountsrequest.h"
#include "widgets/button.h"
#include "widgets/messagebox.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>

#include <memory>

using Own = Backend::OwnAccount;
using Key = Backend::OwnAccount::PrivateSettings;

namespace {

const QString aliceJid = QStringLiteral("alice@talk.zubbapp.example");

// The value cells of the rows with this label, in every model of the widget.
QStringList rowValues(QWidget* widget, const QString& label)
{
    QStringList values;
    // findChildren() searches the whole object tree, so a model is found only if it descends from
    // the widget.
    for (const QAbstractItemModel* model : widget->findChildren<QAbstractItemModel*>()) {
        // The value sits in column 3, so a table of labels needs at least four columns; narrower
        // models are passed over.
        if (model->columnCount() < 4)
            continue;
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 1).data().toString() == label)
                values << model->index(row, 3).data().toString();
        }
    }
    // No matching row gives an empty list, not a list holding an empty string.
    return values;
}

} // namespace

// alice's own-profile editor signed in in-process against the development service and
// its demo world; what others see is fetched as they would.
class TestEditProfileDev : public QObject
{
    Q_OBJECT

    AccountsController* accounts() const { return m_factory->accountsController(); }
    EditProfileSettingsPage* page() const { return m_editor->settingsPage(); }
    PrivacyComboBox* privacyBox(Key key) const
    {
        // The object name carries the enum's integer value; findChild() gives null when no box has
        // that name.
        return page()->findChild<PrivacyComboBox*>(QStringLiteral("privacy_%1").arg(int(key)));
    }

    // alice's profile as the service hands it to `viewer`.
    Backend::Account aliceSeenBy(const QString& viewer)
    {
        // A second session, apart from the factory's, makes the service answer for this viewer.
        // Passwords follow one pattern: "bob" signs in with "bob-demo".
        std::unique_ptr<SessionManager> session =
            DevServiceClient::signedInSession(viewer, viewer + QStringLiteral("-demo"));
        if (!session)
            return Backend::Account();
        auto* request = new AccountsRequest(session.get());
        request->setUsernames({QStringLiteral("alice")});
        const bool answered = DevServiceClient::finished(request);
        // A failed sign-in, an unanswered request and an answer without alice all end as a
        // default-constructed account.
        const Backend::Account seen = answered ? request->accounts().value(aliceJid) : Backend::Account();
        // Deleted while the session it was built on still lives; the session itself goes at the
        // end of the scope.
        delete request;
        return seen;
    }

    void saveAndWait()
    {
        auto* save = page()->findChild<Button*>(QStringLiteral("saveBtn"));
        // The caller must have made a change first, as that is what enables the button.
        QVERIFY(save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        // An enabled page is taken as the end of the save, which relies on the click having
        // disabled it before mouseClick() returns.
        QTRY_VERIFY_WITH_TIMEOUT(page()->isEnabled(), 30000);
        QVERIFY2(NuvvTest::visibleTopLevels<MessageBox>().isEmpty(), "the save was refused");
        QVERIFY(!page()->isModified());
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("ZubbAppBeta"));
        QVERIFY(m_folder.isValid());
        // Port 0 asks the system for a free port, so the real address is read back from the
        // running service below.
        QVERIFY(m_service.start({QStringLiteral("--data"), m_folder.filePath(QStringLiteral("service")),
                                 QStringLiteral("--port"), QStringLiteral("0")}));
        // These values are known only after the start, and have to be in the environment before
        // the factory is created.
        qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
        qputenv("ZUBB_ENGINE_SOCKET", m_service.started().value(QStringLiteral("socket")).toString().toUtf8());
        m_factory = NuvvTest::initializedFactory();
        QVERIFY(m_factory);
        SessionManager* session = m_factory->sessionManager();
        session->setUsername(QStringLiteral("alice"));
        session->setPassword(QStringLiteral("alice-demo"));
        session->startConnectionMonitoring();
        QTRY_COMPARE_WITH_TIMEOUT(session->sessionState(), SessionManager::Connected, 60000);
        // Being connected is not enough: the tests also use the own account and own jid, so each
        // is waited for separately.
        QTRY_VERIFY_WITH_TIMEOUT(!accounts()->ownAccount().account().id().isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_factory->talk()->ownJid().isEmpty(), 30000);
    }

    void init()
    {
        m_editor = std::make_unique<EditProfileWidget>(m_factory->talk(), accounts());
        m_editor->resize(800, 640);
        m_editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
        // Tests read the fields without waiting, so they must be filled by the time init()
        // returns.
        m_editor->loadOwnAccountInfo();
    }

    void cleanup()
    {
        // A box left open by a failed save would otherwise be counted by the next saveAndWait().
        for (MessageBox* box : NuvvTest::visibleTopLevels<MessageBox>())
            box->close();
        m_editor.reset();
    }

    void cleanupTestCase()
    {
        // The client goes first, while its service is still running.
        m_factory.reset();
        m_service.stop();
    }

    // Only the city changes: the service holds the new city and the time zone it had.
    void changingTheCityKeepsTheTimeZone()
    {
        // Pins the starting value, so that the same comparison after the save proves it was kept.
        QCOMPARE(page()->timezone(), QString("GMT +1"));
        auto* city = page()->findChild<QLineEdit*>(QStringLiteral("cityEdit"));
        city->setFocus(Qt::OtherFocusReason);
        // Moves the cursor to the end without selecting, so the typed keys append: "Graz" becomes
        // "Graz West".
        city->end(false);
        QTest::keyClicks(city, QStringLiteral(" West"));
        saveAndWait();
        const Backend::Account seen = aliceSeenBy(QStringLiteral("bob"));
        QCOMPARE(seen.city(), QString("Graz West"));
        QCOMPARE(seen.timezone(), QString("GMT +1"));
        QCOMPARE(seen.firstName(), QString("Alice"));
    }

    // Each choice of a privacy box saves and reaches the audiences it names: bob holds alice
    // as a contact (a friend), erin does not.
    void everyPrivacyChoiceSavesAndReadsBack_data()
    {
        // The position in the box and the enum value are separate columns, so neither has to equal
        // the other.
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("friendSees");
        QTest::addColumn<bool>("strangerSees");
        QTest::newRow("Private") << 0 << int(Own::PRIVATE) << false << false;
        QTest::newRow("Friends") << 1 << int(Own::FRIENDS) << true << false;
        QTest::newRow("Public") << 2 << int(Own::PUBLIC) << true << true;
    }

    void everyPrivacyChoiceSavesAndReadsBack()
    {
        QFETCH(int, row);
        QFETCH(int, choice);
        QFETCH(bool, friendSees);
        QFETCH(bool, strangerSees);
        // Away from the loaded choice first, so that the chosen one is a change.
        NuvvTest::chooseByKeys(privacyBox(Key::aboutMeSettings), (row + 1) % 3);
        NuvvTest::chooseByKeys(privacyBox(Key::aboutMeSettings), row);
        QCOMPARE(int(privacyBox(Key::aboutMeSettings)->currentPrivacy()), choice);
        saveAndWait();
        QCOMPARE(int(accounts()->ownAccount().privacySettings().value(Key::aboutMeSettings)), choice);
        const QString about = accounts()->ownAccount().account().aboutMe();
        // With an empty text, a viewer who is shown nothing would compare equal and count as
        // seeing it.
        QVERIFY(!about.isEmpty());
        QCOMPARE(aliceSeenBy(QStringLiteral("bob")).aboutMe() == about, friendSees);
        QCOMPARE(aliceSeenBy(QStringLiteral("erin")).aboutMe() == about, strangerSees);
    }

    // The previews show alice's birthday and numbers as the service hands them to a friend
    // (bob) and to anyone else (erin), in the profile window's form.
    void previewsShowWhatEachAudienceSees_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<QString>("birthday");
        QTest::addColumn<int>("numbers");
        QTest::newRow("Friends") << int(EditProfileTabBar::Friend) << "bob" << "14 June" << 2;
        QTest::newRow("Public") << int(EditProfileTabBar::Public) << "erin" << "14 June" << 0;
        // -1 stands for no tab and picks the owner's branch, where the birthday includes the year.
        QTest::newRow("own") << -1 << "alice" << "14 June 1988" << 2;
    }

    void previewsShowWhatEachAudienceSees()
    {
        QFETCH(int, tab);
        QFETCH(QString, viewer);
        QFETCH(QString, birthday);
        QFETCH(int, numbers);
        const Backend::Account seen = aliceSeenBy(viewer);
        // Rules out the empty account before its fields are compared.
        QCOMPARE(seen.username(), aliceJid);
        QCOMPARE(seen.birthday().toString(), birthday);
        QCOMPARE(seen.phones().size(), numbers);

        if (tab < 0) {
            // The owner's own view: every field.
            m_editor->tabBar()->setCurrentIndex(EditProfileTabBar::Friend);
            m_editor->preview()->setViewType(Own::PRIVATE);
            m_editor->preview()->setJid(m_factory->talk()->ownJid());
        } else {
            m_editor->tabBar()->setCurrentIndex(tab);
        }
        // Retries until the preview has filled in, and demands exactly one such row. The numbers
        // below are read once, without retrying, so this wait has to come first.
        QTRY_COMPARE(rowValues(m_editor->preview(), QStringLiteral("Birthdate")), QStringList{birthday});
        // The profile window writes a number with its international "+".
        QStringList handed;
        for (const Backend::Account::Phone& phone : seen.phones())
            handed << (phone.number.startsWith(QLatin1Char('+')) ? phone.number : QLatin1Char('+') + phone.number);
        QStringList previewed;
        // Mobile rows are collected before Home rows, so the comparison also expects the service
        // to list them in that order. For erin both lists are empty.
        for (const QString& label : {QStringLiteral("Mobile"), QStringLiteral("Home")})
            previewed << rowValues(m_editor->preview(), label);
        QCOMPARE(previewed, handed);
    }

private:
    // Members are destroyed in reverse order: editor, factory, service, then the folder holding
    // the service's data.
    QTemporaryDir m_folder;
    DevServiceProcess m_service;
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<EditProfileWidget> m_editor;
};

NUVV_TEST_MAIN(TestEditProfileDev)
#include "tst_editprofiledev.moc"
