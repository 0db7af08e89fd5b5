/*
 * Opens a profile dialog on a contact in a simulated world, works it with mouse and keys, and
 * checks what it shows and what it sends out. The sign-in, roster, address-book entry and account
 * are set up once and shared, while each test or data row gets a fresh dialog. Outgoing changes
 * are read from the recorded engine calls, and profile downloads from the test service's request
 * log. Because the engine outlives the dialogs, tests that edit the contact's entry send it in
 * again under a higher version before they end.
 */
#include "hostiletexts.h"
#include "screenshots.h"
#include "support/core/enginestatus.h"
#include "support/gui/profileworld.h"
#include "testmain.h"

#include "talk/jid.h"

#include "profile/avatarpopup.h"
#include "profile/avatarwidget.h"
#include "profile/profiledetailsmodel.h"
#include "profile/profiledialog.h"
#include "profile/profileheadermodel.h"
#include "profile/profiletableview.h"
#include "profile/profilewidget.h"
#include "widgets/applicationstyle.h"
#include "widgets/button.h"
#include "widgets/colorschemeevent.h"
#include "widgets/editablelabel.h"
#include "widgets/elidedlabel.h"
#include "util/textsanitizing.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>

using namespace ProfileWorld;

class TestProfileWidget : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase and kept until cleanupTestCase, so state that one test puts into it
    // is still there for the next.
    std::unique_ptr<Factory> m_factory;
    // Not owned here; it is the newest engine session right after the sign-in, which ties it to
    // m_factory.
    nuvv::ITalk* m_engine = nullptr;
    // Last version used for rosters and address-book entries sent after setup. It starts above the
    // 10 and 20 of initTestCase and is raised before use, so the first resend carries 31.
    quint64 m_version = 30;
    // The dialog has WA_DeleteOnClose and may delete itself; the guarded pointer then turns null,
    // and the delete in cleanup does nothing.
    QPointer<ProfileDialog> m_dialog;

    // init clears the record before each test, so the size of this list counts the current test's
    // updates alone.
    QList<nuvv::sim::EngineCall> updates() const
    {
        return nuvv::sim::engineCalls(m_engine, QStringLiteral("updateContactInfo"));
    }
    ProfileWidget* widget() const { return m_dialog->profileWidget(); }
    template <class T>
    T* child(const QString& name = QString()) const
    {
        // With an empty name findChild matches by type alone and returns the first hit, or null
        // when there is none. Where several children share a type, the caller has to pass an
        // object name.
        return widget()->findChild<T*>(name);
    }
    AbstractProfileModel* headerModel() const { return child<ProfileHeaderModel>(); }
    ProfileTableView* detailsTable() const { return child<ProfileTableView>(QStringLiteral("DetailedInfoTableView")); }

private slots:
    void initTestCase()
    {
        // updates() reads from this recording, so it is switched on before the session exists.
        nuvv::sim::recordEngineCalls(true);
        // QApplication takes ownership of the style. colorScheme() later casts
        // QApplication::style() back to ApplicationStyle, which relies on this call.
        QApplication::setStyle(new ApplicationStyle(QStringLiteral("Fusion")));
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        // Has to come after the sign-in, since that is what creates the session picked up here.
        m_engine = NuvvTest::newestEngineSession();
        NuvvTest::receiveRoster(m_engine, {{anna}}, 10);
        receiveAnnasEntry(m_engine, 20);
        // Runs the event loop until the entry has reached the factory's talk object, so that the
        // tests don't start with a contact that is still unknown.
        QTRY_VERIFY(m_factory->talk()->hasContactInfo(anna));
        // Sent as accounts version 1, the value m_accountsVersion starts from.
        m_factory->accountsController()->onRequestedAccountsReceived(
            {{anna, account(fullProfile(anna, QStringLiteral("id-anna"), QStringLiteral("Anna")))}}, 1);
        QTRY_VERIFY(m_factory->accountsController()->containsAccount(anna));
    }
    void init()
    {
        // Cleared before the dialog is built, so calls caused by opening it would be counted as
        // part of the test.
        nuvv::sim::clearEngineCalls(m_engine);
        m_dialog = new ProfileDialog;
        m_dialog->setJid(anna);
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    }
    void cleanup() { delete m_dialog; }
    void cleanupTestCase() { m_factory.reset(); }

    // The dialog is a fixed 600 x 500 without help and maximize buttons; it shows the
    // contact with her name, "Chat" and her address-book entry.
    void dialogShowsContact()
    {
        QCOMPARE(m_dialog->size(), QSize(600, 500));
        // Equal minimum and maximum sizes are what makes the window impossible to resize.
        QCOMPARE(m_dialog->minimumSize(), m_dialog->maximumSize());
        // The mask is non-zero if either hint is set, so the negation demands that both are
        // absent.
        QVERIFY(!(m_dialog->windowFlags() & (Qt::WindowContextHelpButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(m_dialog->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Profile"));
        QVERIFY(child<Button>(QStringLiteral("chatButton"))->isVisible());
        QVERIFY(!child<EditableLabel>()->isReadOnly());
        QVERIFY(!child<EditableLabel>()->text().isEmpty());
        QVERIFY(detailsTable()->model()->rowCount() > 10);
        // The spy must exist before the click, as it records only signals emitted after its
        // construction. If no signal came, value(0) yields empty defaults, so the comparison fails
        // instead of reading out of range.
        QSignalSpy chats(m_dialog.data(), &ProfileDialog::showChat);
        QTest::mouseClick(child<Button>(QStringLiteral("chatButton")), Qt::LeftButton);
        QCOMPARE(chats.value(0).value(0).toString(), anna);
        NuvvTest::saveScreenshot(m_dialog, QStringLiteral("profile-dialog"));
    }

    // Conference, telephone and other services' JIDs change nothing.
    void onlyUserJidsAreShown_data()
    {
        QTest::addColumn<QString>("jid");
        QTest::newRow("conference") << talk::makeJid(QStringLiteral("choir"), talk::JidDomain::Conference);
        QTest::newRow("telephone") << talk::userJid(QStringLiteral("+4930123456"));
        QTest::newRow("other service") << QStringLiteral("anna@elsewhere.example");
        QTest::newRow("empty") << QString();
    }
    void onlyUserJidsAreShown()
    {
        QFETCH(QString, jid);
        // init has already put anna in the dialog, so a rejected JID shows as both the header and
        // the details model still holding hers.
        m_dialog->setJid(jid);
        QCOMPARE(headerModel()->jid(), anna);
        QCOMPARE(child<ProfileDetailsModel>()->jid(), anna);
    }

    // Every setJid of a user outside the roster asks the service for that profile once;
    // a roster contact and a JID that is no user's are asked for not at all.
    void strangerDownloadedOncePerSetJid()
    {
        NuvvTest::TestService& service = NuvvTest::signInService();
        // Counts the logged fetch requests whose body contains the given node. It reads the log
        // anew on each call, which lets QTRY_COMPARE poll it while requests are still arriving.
        const auto fetches = [&service](const QString& node) {
            int count = 0;
            for (const NuvvTest::LoggedRequest& request : service.requests()) {
                if (request.path.endsWith(QStringLiteral("/profile/fetch")) && request.body.contains(node.toUtf8()))
                    ++count;
            }
            return count;
        };
        // Drops whatever was logged before, so the counts below start from zero.
        service.clearLog();
        m_dialog->setJid(talk::makeJid(QStringLiteral("choir"), talk::JidDomain::Conference));
        m_dialog->setJid(talk::userJid(QStringLiteral("+4930123456")));
        m_dialog->setJid(anna);
        m_dialog->setJid(zoe);
        // Waiting for the first request before repeating the call keeps the two apart: the count
        // goes to 1, and the second setJid with the same JID must take it to 2.
        QTRY_COMPARE(fetches(QStringLiteral("zoe")), 1);
        m_dialog->setJid(zoe);
        QTRY_COMPARE(fetches(QStringLiteral("zoe")), 2);
        // A surplus request could arrive late. The pause gives it time to reach the log before the
        // count of 2 and the two counts of 0 are checked.
        QTest::qWait(300);
        QCOMPARE(fetches(QStringLiteral("zoe")), 2);
        QCOMPARE(fetches(QStringLiteral("choir")), 0);
        QCOMPARE(fetches(QStringLiteral("4930123456")), 0);
    }

    // The own profile: a read-only name and no "Chat".
    void ownProfile()
    {
        m_dialog->setJid(me);
        QCOMPARE(headerModel()->jid(), me);
        QVERIFY(child<EditableLabel>()->isReadOnly());
        QVERIFY(!child<Button>(QStringLiteral("chatButton"))->isVisible());
    }

    // A rename sends the simplified name as the contact's address-book name.
    void renameSendsSimplifiedName()
    {
        auto* name = child<EditableLabel>();
        auto* pencil = name->findChild<Button*>();
        QVERIFY(pencil);
        QTest::mouseClick(pencil, Qt::LeftButton);
        auto* edit = name->findChild<QLineEdit*>();
        // The line edit already exists as a child, but it has to become visible before text and
        // keys are sent to it.
        QTRY_VERIFY(edit->isVisible());
        // setText replaces the current name. Simplifying trims both ends and reduces the three
        // inner spaces to one, which gives the "Anna Maria" expected below.
        edit->setText(QStringLiteral("  Anna   Maria "));
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_COMPARE(updates().size(), 1);
        // filter keeps the fields that contain the given text, so a size of 1 means that exactly
        // one field carries the new name.
        QCOMPARE(fieldsOf(updates().first().arguments.value(0)).filter(QStringLiteral("/4/Anna Maria")).size(), 1);
        // Later tests use the same engine, so the contact's entry is delivered again under the
        // next version.
        receiveAnnasEntry(m_engine, ++m_version);
    }

    // The clear icon removes an address-book row at once; the pencil opens its editor.
    void pencilAndClearIcons()
    {
        ProfileTableView* table = detailsTable();
        QAbstractItemModel* model = table->model();
        const int rows = model->rowCount();
        // Row 11 is clicked before row 9 is removed; the other way round, it would have moved up
        // to row 10. visualRect is in viewport coordinates, which is why the click goes to the
        // viewport and not to the table.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(model->index(11, 4)).center());
        QTRY_VERIFY(model->index(11, 3).data(AbstractProfileModel::EditingRole).toBool());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(model->index(9, 5)).center());
        // Compared without waiting: the row must be gone, and the update sent, by the time the
        // click returns.
        QCOMPARE(model->rowCount(), rows - 1);
        QCOMPARE(updates().size(), 1);
        QCOMPARE(fieldsOf(updates().first().arguments.value(0)).filter(QStringLiteral("e1/22/")).size(), 1);
        receiveAnnasEntry(m_engine, ++m_version);
    }

    // A release over the avatar pops the 350-pixel picture centred on it.
    void avatarPopup()
    {
        auto* avatar = child<AvatarWidget>();
        QTest::mouseClick(avatar, Qt::LeftButton);
        auto* popup = widget()->findChild<AvatarPopup*>();
        QVERIFY(popup);
        QTRY_VERIFY(popup->isVisible());
        // A lower bound, because the popup may be wider than the picture it holds.
        QVERIFY(popup->width() >= 350);
        // Qt::ReturnByValue selects the overload that returns a QPixmap and not a pointer. A
        // matching ratio means the picture was prepared for the screen's real pixels, for example
        // two per logical pixel at a ratio of 2.
        QCOMPARE(popup->pixmap(Qt::ReturnByValue).devicePixelRatio(), qApp->devicePixelRatio());
        // The popup's geometry is in screen coordinates, so the avatar's centre is mapped there
        // before comparing.
        const QPoint centre = avatar->mapToGlobal(avatar->contentsRect().center());
        // Allows for rounding in the centring. The length is the sum of both distances, so an
        // offset of 1 and 1 passes, while 2 and 1 does not.
        QVERIFY((popup->geometry().center() - centre).manhattanLength() <= 2);
        NuvvTest::saveScreenshot(popup, QStringLiteral("profile-avatar-popup"));
    }

    // A scheme change repaints the profile in the scheme's colours.
    void colorScheme_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::newRow("misty") << int(ApplicationStyle::Misty);
        QTest::newRow("onyx") << int(ApplicationStyle::Onyx);
    }
    void colorScheme()
    {
        QFETCH(int, scheme);
        auto* style = qobject_cast<ApplicationStyle*>(QApplication::style());
        style->setColorScheme(ApplicationStyle::ColorScheme(scheme));
        // sendEvent delivers synchronously and leaves ownership with the caller, so the event can
        // live on the stack and the palette can be checked right after. The style is switched
        // first, so the widget sees the new scheme while handling the event.
        ColorSchemeEvent changed{ApplicationStyle::ColorScheme(scheme)};
        QApplication::sendEvent(widget(), &changed);
        QCOMPARE(widget()->palette().color(widget()->backgroundRole()),
                 ApplicationStyle::colorSchemeColor(ApplicationStyle::ColorScheme(scheme), widget()->backgroundRole()));
        NuvvTest::saveScreenshot(m_dialog, QStringLiteral("profile-dialog-%1")
                                               .arg(ApplicationStyle::colorSchemeName(ApplicationStyle::ColorScheme(scheme))
                                                        .toLower()));
        // The style belongs to the application and outlives this dialog, so the following tests
        // would otherwise run in the last row's scheme.
        style->setColorScheme(ApplicationStyle::Onyx);
    }

    void hostileNameAndStatusShowAsTyped_data()
    {
        NuvvTest::addHostileTextRows();
    }

    // Anna's chosen name, from the service, shows as she typed it on one line of its own
    // direction (isolated), and her status text, from the engine, as she typed it.
    void hostileNameAndStatusShowAsTyped()
    {
        QFETCH(QString, text);
        // Her status shows to friends only; a roster the engine sent since may have left her out.
        NuvvTest::receiveRoster(m_engine, {{anna}}, ++m_version);
        QTRY_VERIFY(m_factory->talk()->isInRoster(anna));
        m_factory->accountsController()->onRequestedAccountsReceived(
            {{anna, account(fullProfile(anna, QStringLiteral("id-anna"), text))}}, ++m_accountsVersion);
        // The unique_ptr keeps the status alive during presenceChanged, which gets a bare pointer.
        const std::unique_ptr<nuvv::sim::Status> status(
            NuvvTest::engineStatus(anna + QStringLiteral("/desk"), nuvv::STATUS_AVAILABLE, 0, {}, text));
        m_engine->presenceChanged(status.get());
        QTRY_COMPARE(m_factory->contactStatusText(anna), text);
        // The display name may have something after the chosen name, so the label is compared with
        // this whole string and the test text is only required as its start.
        const QString name = m_factory->conversationDisplayName(anna);
        QVERIFY(name.startsWith(text));
        // The dialog from init was opened before the new name and status arrived. A second one is
        // built to show them from the start, and cleanup deletes that one.
        delete m_dialog;
        init();

        auto* nameLabel = child<EditableLabel>();
        QCOMPARE(nameLabel->text(), name);
        // text() gives the name unchanged, while the inner label paints it simplified, hence on
        // one line, and wrapped in direction isolates. labelShowsText returns an empty string on a
        // match, so on a mismatch QCOMPARE prints its message.
        QCOMPARE(NuvvTest::labelShowsText(nameLabel->findChild<ElidedLabel*>(), Util::isolatedName(name.simplified())),
                 QString());
        QLabel* statusLabel = nullptr;
        for (auto* label : widget()->findChildren<ElidedLabel*>()) {
            // Both the name and the status are drawn by ElidedLabels; the one outside the editable
            // name label is the status.
            if (!nameLabel->isAncestorOf(label))
                statusLabel = label;
        }
        QCOMPARE(NuvvTest::labelShowsText(statusLabel, text), QString());
    }

private:
    // Version of the last accounts list, counted apart from m_version. The first row of the
    // hostile-text test sends 2, following the 1 used in initTestCase.
    quint64 m_accountsVersion = 1;
};

NUVV_TEST_MAIN(TestProfileWidget)
#include "tst_profilewidget.moc"
