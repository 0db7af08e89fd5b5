/*
 * Shows a SearchView over the local and the remote search model and checks what the user sees:
 * rows, empty-list text, spinner, and the footer button that turns a local search into a remote
 * one. initTestCase signs one account in and feeds it three named contacts; all tests share that
 * factory, while showView builds a new view for each. Remote tests script the service's answer
 * before they set the search text, since setting it starts the request. The models are locals of
 * the tests, so they are gone before cleanup() drops the view.
 */
#include "screenshots.h"
#include "signedin.h"
#include "support/core/searchfixture.h"
#include "testmain.h"

#include "activity_v2/conversationitemdelegate.h"
#include "activity_v2/searchview.h"
#include "models/localsearchmodel.h"
#include "models/remotesearchmodel.h"
#include "widgets/button.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using NuvvTest::TestAnswer;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
// The remote tests script their answers under this path; a request to any other path would not get
// them.
const QString searchPath = QStringLiteral("/v3/accounts/free-search");

// answer({}) gives the body [], a valid reply without hits, and answer({hit}) an array with one
// object.
TestAnswer answer(const QJsonArray& hits)
{
    TestAnswer reply;
    reply.body = QJsonDocument(hits).toJson(QJsonDocument::Compact);
    return reply;
}

} // namespace

class TestSearchView : public QObject
{
    Q_OBJECT

private:
    // Declared before m_view, so that the view is destroyed first if a test leaves it standing.
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<SearchView> m_view;

    void showView(QAbstractItemModel* model, int mode, int mask)
    {
        m_view = std::make_unique<SearchView>();
        auto* delegate = new ConversationItemDelegate;
        delegate->partMask = mask;
        // Delegate and mode are in place before the model, so the first layout of the rows already
        // uses them.
        m_view->setItemDelegate(delegate);
        m_view->setSearchMode(mode);
        m_view->setModel(model);
        m_view->resize(320, 400);
        m_view->show();
        // A failing QVERIFY only returns from this helper: the test is marked as failed, but the
        // caller goes on.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    // Gives null when the view has no footer button, which remoteResults relies on.
    Button* footerButton() const { return m_view->findChild<Button*>(QStringLiteral("RemoteSearchButton")); }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("ZubbApp"));
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        // The lists of the login are in before the suite's replace them.
        QTest::qWait(200);
        QList<NuvvTest::RosterEntry> roster;
        QHash<QString, Backend::Account> named;
        for (const auto& [user, first, last] : {std::make_tuple("anna", "Anna", "Lind"),
                                                std::make_tuple("annika", "Annika", "Berg"),
                                                std::make_tuple("bo", "Bo", "Ek")}) {
            const QString jid = QString::fromLatin1(user) + QStringLiteral("@talk.zubbapp.example");
            roster.append({jid});
            named.insert(jid, NuvvTest::namedAccount(jid, QString::fromLatin1(first), QString::fromLatin1(last)));
        }
        NuvvTest::receiveRoster(NuvvTest::newestEngineSession(), roster, 10);
        m_factory->accountsController()->onRequestedAccountsReceived(named, 11);
        // The names have to be in before the first search, since localFooterTurnsRemote finds its
        // contacts by them.
        QTRY_COMPARE(m_factory->conversationDisplayName(QStringLiteral("annika@talk.zubbapp.example")),
                     QStringLiteral("Annika Berg"));
    }
    void cleanup() { m_view.reset(); }
    void cleanupTestCase() { m_factory.reset(); }

    // Local results end with the footer button; it clears the local list and hands the
    // search on, once per footer row.
    void localFooterTurnsRemote()
    {
        LocalSearchModel model(m_factory->talk(), m_factory->accountsController(), nullptr);
        showView(&model, SearchView::LocalSearch, 63);
        QVERIFY(m_view->isEmptyListShown());
        QCOMPARE(m_view->emptyListText(), QStringLiteral("Search by name or username"));
        NuvvTest::saveScreenshot(m_view.get(), QStringLiteral("search-idle"));
        // "ann" matches Anna and Annika but not Bo, so two rows are expected above the footer. A
        // local search shows no spinner while it runs.
        m_view->setSearchPredecate(QStringLiteral("ann"));
        QVERIFY(!m_view->isSpinning());
        QTRY_VERIFY(model.footerIndex().isValid());
        QVERIFY(!m_view->isEmptyListShown());
        // The matching contacts above the footer, each with its name.
        const QStandardItem* results = model.findSectionItem(LocalSearchModel::ResultsSection);
        QVERIFY(results);
        QStringList names;
        for (int i = 0; i < results->rowCount(); ++i) {
            names.append(results->child(i)->data(AbstractConversationModel::NameRole).toString());
            QCOMPARE(m_view->visualRect(results->child(i)->index()).height(), 48);
        }
        // Sorted because the order of the rows is not what is checked here.
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("Anna Lind"), QStringLiteral("Annika Berg")}));
        Button* button = footerButton();
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Search on ZubbApp"));
        // The button sits inside a container, and it is the container that the view holds as the
        // widget of the footer row.
        QCOMPARE(m_view->indexWidget(model.footerIndex()), button->parentWidget());
        NuvvTest::saveScreenshot(m_view.get(), QStringLiteral("search-local-63"));

        // More rows while the footer stays: no second widget.
        m_view->setSearchPredecate(QStringLiteral("an"));
        QTRY_VERIFY(model.footerIndex().isValid());
        // The footer index may still be the one of the "ann" search, so the check above can pass
        // at once. The wait lets the rows for "an" arrive before the buttons are counted.
        QTest::qWait(50);
        QCOMPARE(m_view->findChildren<Button*>(QStringLiteral("RemoteSearchButton")).size(), 1);

        QSignalSpy remote(m_view.get(), &SearchView::remoteSearchClicked);
        // One click has to do both: tell remoteSearchClicked once and empty the local list, which
        // brings the idle text back.
        QTest::mouseClick(footerButton(), Qt::LeftButton);
        QCOMPARE(remote.count(), 1);
        QTRY_COMPARE(model.rowCount(), 0);
        QVERIFY(m_view->isEmptyListShown());
        QCOMPARE(m_view->emptyListText(), QStringLiteral("Search by name or username"));
    }

    // No hits locally: the placeholder text stays as it was.
    void localWithoutHits()
    {
        LocalSearchModel model(m_factory->talk(), m_factory->accountsController(), nullptr);
        showView(&model, SearchView::LocalSearch, 63);
        QSignalSpy none(&model, &AbstractSearchModel::noResultsReceived);
        m_view->setSearchPredecate(QStringLiteral("zzzz"));
        // wait() only counts a signal that comes after the call, so this relies on the search
        // answering from the event loop and not inside setSearchPredecate().
        QVERIFY(none.wait(5000));
        QCOMPARE(m_view->emptyListText(), QStringLiteral("Search by name or username"));
    }

    // Remote: the spinner at once, then "No results"; clearing returns to idle.
    void remoteStates()
    {
        NuvvTest::TestService& service = NuvvTest::signInService();
        service.script("POST", searchPath, {answer({})});
        RemoteSearchModel model(m_factory->talk(), m_factory->accountsController(), m_factory->sessionManager());
        showView(&model, SearchView::RemoteSearch, 15);
        QSignalSpy none(&model, &AbstractSearchModel::noResultsReceived);
        m_view->setSearchPredecate(QStringLiteral("nobody"));
        // No event loop runs between setting the text and this check, so the spinner has to start
        // within the call itself.
        QVERIFY(m_view->isSpinning());
        QCOMPARE(m_view->emptyListText(), QStringLiteral("Searching, please wait..."));
        NuvvTest::saveScreenshot(m_view.get(), QStringLiteral("search-remote-searching"));
        QVERIFY(none.wait(10000));
        QVERIFY(!m_view->isSpinning());
        QCOMPARE(m_view->emptyListText(), QStringLiteral("No results"));
        QVERIFY(m_view->isEmptyListShown());
        NuvvTest::saveScreenshot(m_view.get(), QStringLiteral("search-remote-no-results"));
        m_view->setSearchPredecate(QString());
        QCOMPARE(m_view->emptyListText(), QStringLiteral("Search by name or username"));
        // A null pixmap has the cache key 0, so this checks that the idle state shows a picture
        // next to its text.
        QCOMPARE(m_view->emptyListPixmap().cacheKey() != 0, true);
    }

    void remoteResults()
    {
        NuvvTest::TestService& service = NuvvTest::signInService();
        const QJsonObject hit{{"username", "cy"}, {"id", "cy"}, {"firstName", "Cy"}, {"lastName", "Dunn"}};
        service.script("POST", searchPath, {answer({hit})});
        RemoteSearchModel model(m_factory->talk(), m_factory->accountsController(), m_factory->sessionManager());
        showView(&model, SearchView::RemoteSearch, 15);
        m_view->setSearchPredecate(QStringLiteral("cy"));
        QTRY_VERIFY(!m_view->isEmptyListShown());
        // The remote list has nowhere further to hand the search, so it gets no footer button even
        // with results.
        QVERIFY(!footerButton());
        NuvvTest::saveScreenshot(m_view.get(), QStringLiteral("search-remote-15"));
    }
};

NUVV_TEST_MAIN(TestSearchView)
#include "tst_searchview.moc"
