/*
 * Checks that RemoteSearchModel turns a typed text into a POST to the search path and the JSON
 * answer into rows of section 0. A case scripts the simulated service's answers first, because
 * setting the text starts the request, then waits for isFetching() to drop and compares rows,
 * signal counts and the logged request bodies. One signed-in factory, with its account and country
 * caches, serves the whole run, while the model and its consistency tester are made anew for each
 * case.
 */
#include "signedin.h"
#include "support/core/modelsections.h"
#include "testmain.h"

#include "accountscontroller.h"
#include "avatar/avatardescriptor.h"
#include "backend/countryinfo.h"
#include "models/remotesearchmodel.h"
#include "talk/talk.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardItem>

#include <memory>

using Model = RemoteSearchModel;
using NuvvTest::TestAnswer;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString searchPath = QStringLiteral("/v3/accounts/free-search");
const QString profilesPath = QStringLiteral("/v3/account/profile/fetch");

QString jidOf(const char* user)
{
    return QString::fromLatin1(user) + QStringLiteral("@talk.zubbapp.example");
}

// A null sex leaves the key out of the object instead of sending an empty value; the gray avatar
// expected for cy rests on that.
QJsonObject hit(const char* user, const char* first, const char* last, const char* country, const char* city,
                const char* sex = nullptr)
{
    QJsonObject result{{"username", user}, {"id", user},      {"firstName", first},
                       {"lastName", last}, {"country", country}, {"city", city}};
    if (sex)
        result.insert("sex", sex);
    return result;
}

// The body is a bare JSON array without a wrapping object. An empty list gives "[]", a successful
// answer with no hits, which the model has to tell apart from a failed request.
TestAnswer answer(const QJsonArray& hits)
{
    TestAnswer reply;
    reply.body = QJsonDocument(hits).toJson(QJsonDocument::Compact);
    return reply;
}

// Bo has no city and Cy no sex, so the three cover both forms of the details line ("Austria, Graz"
// and plain "Sweden") and the three avatar colours.
const QJsonArray threeUsers{
    hit("anna", "Anna", "Berg", "AT", "Graz", "FEMALE"),
    hit("bo", "Bo", "Ek", "SE", "", "MALE"),
    hit("cy", "Cy", "Dunn", "AT", "Linz"),
};

// QPixmap offers no comparison by content, while QImage compares size and pixels, so avatars are
// compared as images.
QImage image(const QVariant& picture)
{
    return picture.value<QPixmap>().toImage();
}

} // namespace

class TestRemoteSearchModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<Model> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    quint64 m_version = 50000;

    AccountsController* accounts() const { return m_factory->accountsController(); }
    NuvvTest::TestService& service() const { return NuvvTest::signInService(); }
    QStringList column(int role) const { return NuvvTest::sectionColumn(*m_model, 0, role); }
    // Reads the texts back from the logged request bodies, in log order, so a case sees what was
    // really sent and not what the model holds.
    QStringList searchedTexts() const
    {
        QStringList texts;
        for (const NuvvTest::LoggedRequest& request : service().requests(searchPath))
            texts << QJsonDocument::fromJson(request.body).object().value("userInput").toString();
        return texts;
    }
    // Searches and waits for the answer's signal.
    bool search(const QString& text)
    {
        m_model->setSearchPredecate(text);
        // False means still fetching after ten seconds. True says only that the search ended: a
        // failed one ends too, so callers check rows or signals themselves.
        return QTest::qWaitFor([this] { return !m_model->isFetching(); }, 10000);
    }

private slots:
    void initTestCase()
    {
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        // Profile downloads go out from the first refresh on.
        accounts()->requestAll(accounts()->ownAccount());
        QTest::qWait(200);
        // The details line shows country names, while a hit carries only the code. Just AT and SE
        // are loaded here, so a case that expects another country by name has to add it first.
        QHash<QString, Backend::CountryInfo> countries;
        for (const char* code : {"AT", "SE"})
            countries.insert(QString::fromLatin1(code), Backend::CountryInfo(QString::fromLatin1(code)));
        accounts()->onRequestedCountriesInfoReceived(countries, "1");
        QCOMPARE(accounts()->countryInfo("AT").translatedName(), QStringLiteral("Austria"));
    }
    void cleanupTestCase() { m_factory.reset(); }
    void init()
    {
        // The service outlives the case; with an old log, first() and requestCount() would pick up
        // requests of earlier cases.
        service().clearLog();
        m_model = std::make_unique<Model>(m_factory->talk(), accounts(), m_factory->sessionManager());
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get());
    }
    void cleanup()
    {
        m_tester.reset();
        m_model.reset();
        // Set by failureKeepsThePreviousRows. Unset here because cleanup() also runs after a
        // failed case, which would otherwise leave later cases on the changed time scale.
        qunsetenv("ZUBB_TIME_SCALE");
    }

    void resultsInTheOrderReceived()
    {
        service().script("POST", searchPath, {answer(threeUsers)});
        QSignalSpy received(m_model.get(), &Model::resultsReceived);
        QSignalSpy fetching(m_model.get(), &Model::fetchingChanged);
        QVERIFY(search(QStringLiteral("an")));
        QCOMPARE(received.count(), 1);
        QCOMPARE(fetching.count(), 2);
        QCOMPARE(searchedTexts(), QStringList{"an"});
        const QJsonObject body = QJsonDocument::fromJson(service().requests(searchPath).first().body).object();
        QCOMPARE(body.value("pageSize").toInt(), 100);
        QCOMPARE(body.value("pageNumber").toInt(), 0);

        QCOMPARE(column(Model::IdRole), (QStringList{jidOf("anna"), jidOf("bo"), jidOf("cy")}));
        QCOMPARE(column(Model::NameRole),
                 (QStringList{"Anna Berg (anna)", "Bo Ek (bo)", "Cy Dunn (cy)"}));
        QCOMPARE(column(Model::DetailsRole), (QStringList{"Austria, Graz", "Sweden", "Austria, Linz"}));
        const QModelIndex first = m_model->indexOf(jidOf("anna"));
        QVERIFY(first.data(Model::RemoteResultRole).toBool());
        QVERIFY(!first.data(Model::SortKeyRole).isValid());
        QCOMPARE(m_model->findSectionItem(0)->text(), QStringLiteral("Search results"));
        QVERIFY(!m_model->canFetchMore(QModelIndex()));

        // Initials on the gender's colour while no picture is stored.
        const auto initials = [](const char* first, const char* last, int colour) {
            AvatarDescriptor descriptor(QString::fromLatin1(first), QString::fromLatin1(last), colour);
            // Margin and size have to equal what the model draws, since the images are compared
            // pixel by pixel.
            descriptor.margins = QMarginsF(10, 0, 0, 0);
            return descriptor.pixmap(32).toImage();
        };
        QCOMPARE(image(first.data(Model::AvatarRole)), initials("Anna", "Berg", AvatarDescriptor::Pink));
        QCOMPARE(image(m_model->indexOf(jidOf("bo")).data(Model::AvatarRole)),
                 initials("Bo", "Ek", AvatarDescriptor::Blue));
        QCOMPARE(image(m_model->indexOf(jidOf("cy")).data(Model::AvatarRole)),
                 initials("Cy", "Dunn", AvatarDescriptor::Gray));

        // The profiles of the users found are fetched, cached or not.
        // They may go in requests of their own, and one on its way is in no log yet.
        const auto askedAll = [this] {
            const QStringList asked = NuvvTest::askedUserNames(service(), profilesPath);
            return asked.contains(QStringLiteral("anna")) && asked.contains(QStringLiteral("bo"))
                && asked.contains(QStringLiteral("cy"));
        };
        QTRY_VERIFY(askedAll());
    }

    void accountUpdateRefreshesTheRow()
    {
        service().script("POST", searchPath, {answer(threeUsers)});
        QVERIFY(search(QStringLiteral("an")));
        Backend::Account renamed(jidOf("anna"));
        renamed.setFirstName(QStringLiteral("Annie"));
        renamed.setLastName(QStringLiteral("Berg"));
        renamed.setCountry(QStringLiteral("SE"));
        accounts()->onRequestedAccountsReceived({{jidOf("anna"), renamed}}, ++m_version);
        QTRY_COMPARE(m_model->indexOf(jidOf("anna")).data(Model::NameRole).toString(),
                     QStringLiteral("Annie Berg (anna)"));
        // The new account has no city, and the Graz of the search hit is not carried over:
        // "Austria, Graz" becomes "Sweden".
        QCOMPARE(m_model->indexOf(jidOf("anna")).data(Model::DetailsRole).toString(), QStringLiteral("Sweden"));
        // A row whose account is not cached keeps what the search said.
        QCOMPARE(m_model->indexOf(jidOf("bo")).data(Model::NameRole).toString(), QStringLiteral("Bo Ek (bo)"));
    }

    void newTextAbortsTheRunningSearch()
    {
        TestAnswer held = answer({hit("old", "Old", "One", "AT", "")});
        // Keeps the first answer back until releaseStalled(), so that the second text arrives
        // while the first request is still open.
        held.stall = true;
        service().script("POST", searchPath, {held, answer({hit("new", "New", "One", "SE", "")})});
        QSignalSpy received(m_model.get(), &Model::resultsReceived);
        QSignalSpy fetching(m_model.get(), &Model::fetchingChanged);
        m_model->setSearchPredecate(QStringLiteral("old"));
        // Without this wait the text could change before the first request has left, and no
        // running search would be replaced.
        QTRY_COMPARE(service().requestCount(searchPath), 1);
        m_model->setSearchPredecate(QStringLiteral("new"));
        QTRY_VERIFY(!m_model->isFetching());
        // The late answer for "old" is let through after the new rows are in; the pause gives it
        // time to show up if the model still listened.
        service().releaseStalled();
        QTest::qWait(100);
        QCOMPARE(searchedTexts(), (QStringList{"old", "new"}));
        QCOMPARE(column(Model::IdRole), QStringList{jidOf("new")});
        QCOMPARE(received.count(), 1);
        // The model stays fetching across the change of text: one change to true at "old", one to
        // false after "new", not four.
        QCOMPARE(fetching.count(), 2);
    }

    void emptyAnswer()
    {
        service().script("POST", searchPath, {answer(threeUsers), answer({})});
        QVERIFY(search(QStringLiteral("an")));
        QSignalSpy none(m_model.get(), &Model::noResultsReceived);
        QSignalSpy received(m_model.get(), &Model::resultsReceived);
        QVERIFY(search(QStringLiteral("nobody")));
        QCOMPARE(none.count(), 1);
        QCOMPARE(received.count(), 0);
        // Top-level rows are section headers, so zero means that the header has gone along with
        // its hits.
        QCOMPARE(m_model->rowCount(), 0);
    }

    void failureKeepsThePreviousRows()
    {
        service().script("POST", searchPath, {answer(threeUsers), TestAnswer::withStatus(500)});
        QVERIFY(search(QStringLiteral("an")));
        // The retries of the failing search come quickly.
        qputenv("ZUBB_TIME_SCALE", "100");
        QSignalSpy none(m_model.get(), &Model::noResultsReceived);
        QSignalSpy received(m_model.get(), &Model::resultsReceived);
        QSignalSpy fetching(m_model.get(), &Model::fetchingChanged);
        m_model->setSearchPredecate(QStringLiteral("anything"));
        QVERIFY(m_model->isFetching());
        QTRY_VERIFY_WITH_TIMEOUT(!m_model->isFetching(), 20000);
        QCOMPARE(fetching.count(), 2);
        // Neither signal comes on a failure; an empty answer, in contrast, sends noResultsReceived
        // and clears the rows.
        QCOMPARE(none.count(), 0);
        QCOMPARE(received.count(), 0);
        QCOMPARE(column(Model::IdRole), (QStringList{jidOf("anna"), jidOf("bo"), jidOf("cy")}));
    }

    void emptyTextEmptiesAndSendsNothing()
    {
        service().script("POST", searchPath, {answer(threeUsers)});
        QVERIFY(search(QStringLiteral("an")));
        QCOMPARE(m_model->rowCount(), 1);
        m_model->setSearchPredecate(QString());
        // Checked without a wait: the rows must be gone when setSearchPredecate returns.
        QCOMPARE(m_model->rowCount(), 0);
        QVERIFY(!m_model->isFetching());
        QTest::qWait(50);
        QCOMPARE(service().requestCount(searchPath), 1);
    }

    void textsSentAsTyped_data()
    {
        // The texts would arrive changed or break the body if they were used as a pattern or a
        // format string, pasted into the JSON unescaped or cut to a length.
        QTest::addColumn<QString>("text");
        QTest::newRow("regular-expression characters") << QStringLiteral("(a.b)*[^x]$\\");
        QTest::newRow("percent") << QStringLiteral("100% %s %n");
        QTest::newRow("quotes") << QStringLiteral("O'Neil \"Q\"");
        QTest::newRow("10,000 characters") << QString(10000, QLatin1Char('a'));
    }
    void textsSentAsTyped()
    {
        QFETCH(QString, text);
        service().script("POST", searchPath, {answer({})});
        QVERIFY(search(text));
        // The body is parsed as JSON first, which undoes the escaping of quotes and backslashes,
        // so the texts have to match character for character.
        QCOMPARE(searchedTexts(), QStringList{text});
        QCOMPARE(m_model->rowCount(), 0);
    }
};

NUVV_TEST_MAIN(TestRemoteSearchModel)
#include "tst_remotesearchmodel.moc"
