/*
 * Drives the call rating dialog like a user, by clicking its own widgets, and checks what reaches
 * a test service standing in for the feedback server. A dialog is opened for some made-up call
 * data, rated, and the logged request is then read back as a JSON part and a file part. One
 * signed-in factory, one log rotator and one request handler are set up before the first test and
 * serve them all. The handler reads `m_status` and `m_stall` at each request, so a test changes
 * the answer by setting them. They and the request log are reset before every test row, because
 * the tests count requests from zero.
 */
#include "testmain.h"

#include "screenshots.h"
#include "signedin.h"
#include "support/breakpad/archiveentries.h"
#include "support/breakpad/logfiles.h"

#include "accountscontroller.h"
#include "bugrpt/attachmentscreator.h"
#include "callqualityfeedbackdialog.h"
#include "factory.h"
#include "logrotator.h"
#include "sessionmanager.h"
#include "talk/jid.h"
#include "widgets/messagebox.h"
#include "widgets/spinner.h"

#include <KZip>

#include <QAtomicInt>
#include <QBuffer>
#include <QCheckBox>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTextEdit>

using NuvvTest::LoggedPart;
using NuvvTest::LoggedRequest;
using NuvvTest::TestAnswer;


namespace {

const QString feedbackPath = QStringLiteral("/v3/feedback/call-quality");
const QString jid = QStringLiteral("rater@talk.zubbapp.example");
const QString partner = QStringLiteral("anna@talk.zubbapp.example");

// An established, outgoing call with one partner. The times are in milliseconds and picked so that
// rounding would show: the start ends in 999 and must be sent as 1700000000 seconds, the end in
// 500 and must be sent as 1700000061.
CallData call(bool video = false, bool paid = false)
{
    CallData data;
    data.participants = QStringList{partner};
    data.startTime = 1700000000999;
    data.endTime = 1700000061500;
    data.wasEstablished = true;
    data.isOutgoing = true;
    data.hasVideo = video;
    data.hasPhoneSession = paid;
    return data;
}

// The result points into `request`, so the request must be kept in a variable for as long as the
// part is used. Null when no part has that name.
const LoggedPart* partNamed(const LoggedRequest& request, const QByteArray& name)
{
    for (const LoggedPart& part : request.parts) {
        if (part.name == name)
            return &part;
    }
    return nullptr;
}

// A missing part or broken JSON gives an empty object. Its values then read as empty strings, and
// the caller's comparison fails instead of crashing.
QJsonObject sentJson(const LoggedRequest& request)
{
    const LoggedPart* part = partNamed(request, "call-quality-feedback");
    return part ? QJsonDocument::fromJson(part->content).object() : QJsonObject();
}

// A value that is no array gives an empty list, which stays different from the `N/A` list sent for
// a group without issues.
QStringList texts(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list.append(item.toString());
    return list;
}

// The search is limited to page 0 of the stack, otherwise the submit button would be among the
// results. The tests rely on the order that ratingPage verifies: 0 excellent, 1 good enough, 2
// serious problems.
QList<QPushButton*> ratingButtons(CallQualityFeedbackDialog& dialog)
{
    return dialog.findChild<QStackedWidget*>()->widget(0)->findChildren<QPushButton*>();
}

QPushButton* submitButton(CallQualityFeedbackDialog& dialog)
{
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == QLatin1String("Submit Feedback"))
            return button;
    }
    return nullptr;
}

// Finds a box by its exact label, so a changed wording gives null and shows up in the caller's
// check.
QCheckBox* issueBox(CallQualityFeedbackDialog& dialog, const QString& text)
{
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
        if (box->text() == text)
            return box;
    }
    return nullptr;
}

// Accepts null because it is polled with a QPointer that is cleared once the dialog has deleted
// itself.
MessageBox* messageBox(QWidget* dialog)
{
    return dialog ? dialog->findChild<MessageBox*>() : nullptr;
}

} // namespace

class TestCallQualityFeedback : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<LogRotator> m_rotator;
    // The HTTP status the service answers with. 201 is the success case; failureShowsTheWarning
    // sets 400.
    QAtomicInt m_status{201};
    // When not zero, the service holds back its answer, which keeps a request under way until
    // `releaseStalled()` is called.
    QAtomicInt m_stall{0};

    NuvvTest::TestService& service()
    {
        return NuvvTest::signInService();
    }

    // Asked anew each time, since ownAccountWithoutUserName empties the account for a while and
    // compares the name before and after.
    QString ownUsername() const
    {
        return m_factory->accountsController()->ownAccount().account().username();
    }

    // A shown dialog that deletes itself when closed, as the main window opens it.
    QPointer<CallQualityFeedbackDialog> open(const CallData& data, int state = SessionManager::Connected)
    {
        auto* dialog = new CallQualityFeedbackDialog(data, nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setCallState(state);
        dialog->show();
        return dialog;
    }

    // The one feedback the service got; empty when it got none or more.
    LoggedRequest waitForFeedback()
    {
        // Waits up to 30 seconds, as a rating with logs collects and packs before it sends. An
        // empty request makes the comparisons in the caller fail, so a timeout and a double upload
        // are both noticed.
        if (!QTest::qWaitFor([this] { return service().requestCount(feedbackPath) > 0; }, 30000))
            return LoggedRequest();
        const QList<LoggedRequest> sent = service().requests(feedbackPath);
        return sent.size() == 1 ? sent.first() : LoggedRequest();
    }

    // Rates 1, ticks `issues`, writes `comment` and submits.
    void submitIssues(CallQualityFeedbackDialog& dialog, const QStringList& issues, const QString& comment)
    {
        ratingButtons(dialog).at(2)->click();
        for (const QString& issue : issues) {
            QCheckBox* box = issueBox(dialog, issue);
            QVERIFY2(box, qPrintable(issue));
            box->setChecked(true);
        }
        dialog.findChild<QTextEdit*>()->setPlainText(comment);
        QPushButton* submit = submitButton(dialog);
        QVERIFY(submit && submit->isEnabled());
        submit->click();
    }

private slots:
    void initTestCase()
    {
        LogFiles::setUpLogging();
        LogFiles::resetFolder();
        m_factory = NuvvTest::signedInFactory(jid);
        QVERIFY(m_factory);
        QVERIFY(!ownUsername().isEmpty());
        // Status and stall are read when a request comes in, not when the handler is registered,
        // so one registration is enough for all tests.
        service().handle("POST", feedbackPath, [this](const LoggedRequest&) {
            TestAnswer answer = TestAnswer::withStatus(m_status.loadAcquire(), "{\"id\":\"1\"}");
            answer.stall = m_stall.loadAcquire() != 0;
            return answer;
        });
        // One rotated, encrypted log archive lies in the logs folder.
        m_rotator = std::make_unique<LogRotator>();
        // The handler has to be in place before the warning is logged, so that the line reaches
        // the trace log and the rotation has something to pack.
        m_rotator->installNuvvMessageHandler();
        qWarning() << "A line for the trace log";
        // The rotation reports back through a signal, so the spy is connected before it starts.
        // This is the first rotation, and issuesAreSentWithTheLogs looks for archive number 1.
        QSignalSpy rotated(m_rotator.get(), &LogRotator::rotationDone);
        m_rotator->rotate();
        QVERIFY(rotated.wait(10000));
    }

    // Qt Test calls this before every test and every data row. Stalled requests are let go after
    // the flag is cleared and before the log is, so that they neither stall again nor count in the
    // next test.
    void init()
    {
        m_status.storeRelease(201);
        m_stall.storeRelease(0);
        service().releaseStalled();
        service().clearLog();
    }

    // Runs after failed tests too. Tests such as ratingPage and submitRule never close their
    // dialog, and one left open could be there still when a later test looks at the windows.
    void cleanup()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<CallQualityFeedbackDialog*>(widget))
                delete widget;
        }
    }

    void ratingPage()
    {
        QPointer<CallQualityFeedbackDialog> dialog = open(call());
        // Sizes and visibility are final only once the window is on screen, and the checks below
        // measure both.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Please rate your call"));
        QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
        QStringList shown;
        for (QPushButton* button : ratingButtons(*dialog)) {
            shown.append(button->text());
            QCOMPARE(button->width(), 526);
        }
        QCOMPARE(shown, (QStringList{QStringLiteral("ZUBB! - Excellent Quality"), QStringLiteral("Good enough"),
                                     QStringLiteral("I experienced serious problems with the call")}));
        QStringList labels;
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            // Labels of the hidden issues page are children of the dialog too; `isVisible()` keeps
            // them out.
            if (label->isVisible() && !label->text().isEmpty())
                labels.append(label->text());
        }
        QVERIFY(labels.contains(QStringLiteral("Please rate your call")));
        QVERIFY(labels.contains(QStringLiteral("Please help us offer you the best calling experience!")));
        // The banner spans the dialog, at least 640 pixels.
        auto* banner = dialog->findChild<QWidget*>(QStringLiteral("banner"));
        QVERIFY(banner);
        QVERIFY(dialog->width() >= 640);
        QCOMPARE(banner->geometry(), QRect(0, 0, dialog->width(), 100));
        for (const char* name : {"feedback_banner_640_110", "rating_3", "rating_2", "rating_1", "speaker_icon_40",
                                 "camera_icon_40", "on_the_phone", "feedback_choices_icon"}) {
            const QString path = QStringLiteral(":/nuvv_breakpad/bugrpt/resources/%1.svg").arg(QLatin1String(name));
            // An icon with a missing or unreadable file gives a null pixmap, so this proves that
            // each picture is built in and can be drawn.
            QVERIFY2(!QIcon(path).pixmap(QSize(40, 40)).isNull(), name);
        }
        QVERIFY(!NuvvTest::saveScreenshot(dialog, QStringLiteral("callquality-rating")).isEmpty());
    }

    // The first two choices send at once: no details, no logs, no message box.
    void ratingsSentAtOnce_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<CallData>("data");
        QTest::addColumn<QString>("rating");
        QTest::addColumn<QString>("callType");
        QTest::addColumn<QStringList>("participants");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");

        // A placeholder that the test replaces with the user name of the signed-in account. The
        // own name is expected after the partners.
        const QString self = QStringLiteral("(self)");
        QTest::newRow("excellent, audio") << 0 << call() << "ZUBB" << "AUDIO" << QStringList{partner, self}
                                          << qint64(1700000000) << qint64(1700000061);
        QTest::newRow("good enough, video") << 1 << call(true) << "GOODENOUGH" << "VIDEO"
                                            << QStringList{partner, self} << qint64(1700000000) << qint64(1700000061);
        // A call can be both video and paid; the paid type wins over the video type.
        QTest::newRow("paid video") << 1 << call(true, true) << "GOODENOUGH" << "PAID" << QStringList{partner, self}
                                    << qint64(1700000000) << qint64(1700000061);
        CallData backwards = call();
        backwards.startTime = 1700000061500;
        // -1999 ms becomes -1 second: the division cuts towards zero, where rounding down would
        // give -2. The end is passed on although it lies before the start.
        backwards.endTime = -1999;
        QTest::newRow("end before the start") << 1 << backwards << "GOODENOUGH" << "AUDIO"
                                              << QStringList{partner, self} << qint64(1700000061) << qint64(-1);
        CallData alone = call();
        // The user alone makes one participant, so `p2P` is expected to be false.
        alone.participants.clear();
        QTest::newRow("no participants") << 0 << alone << "ZUBB" << "AUDIO" << QStringList{self}
                                         << qint64(1700000000) << qint64(1700000061);
        CallData conference = call();
        // Two partners and the user make three participants, and the call no longer counts as
        // one-to-one.
        conference.participants.append(QStringLiteral("carl@talk.zubbapp.example"));
        QTest::newRow("conference") << 0 << conference << "ZUBB" << "AUDIO"
                                    << QStringList{partner, QStringLiteral("carl@talk.zubbapp.example"), self}
                                    << qint64(1700000000) << qint64(1700000061);
        // The partner left and came back: one person, and a call of two is still one-to-one.
        CallData rejoined = call();
        rejoined.participants.append(partner);
        QTest::newRow("partner rejoined") << 0 << rejoined << "ZUBB" << "AUDIO" << QStringList{partner, self}
                                          << qint64(1700000000) << qint64(1700000061);
    }

    void ratingsSentAtOnce()
    {
        QFETCH(int, button);
        QFETCH(CallData, data);
        QFETCH(QStringList, participants);
        participants.replaceInStrings(QStringLiteral("(self)"), ownUsername());

        QPointer<CallQualityFeedbackDialog> dialog = open(data);
        ratingButtons(*dialog).at(button)->click();
        // No SystemDetails child means that no collection was started. The spinner shows that the
        // request is already on its way.
        QVERIFY(!dialog->findChild<SystemDetails*>());
        QVERIFY(dialog->findChild<Spinner*>()->isVisible());
        const LoggedRequest sent = waitForFeedback();
        const QJsonObject json = sentJson(sent);
        QTEST(json.value(QStringLiteral("rating")).toString(), "rating");
        QTEST(json.value(QStringLiteral("callType")).toString(), "callType");
        QCOMPARE(texts(json.value(QStringLiteral("participants"))), participants);
        // The expected value comes from the row's list: true for two names, false for the one of
        // `no participants` and the three of `conference`. For `partner rejoined` the call data
        // has the partner twice, yet two distinct people remain.
        QCOMPARE(json.value(QStringLiteral("connections")).toArray().first().toObject().value(QStringLiteral("p2P")).toBool(),
                 participants.size() == 2);
        // JSON numbers are doubles, which hold whole seconds of this size exactly, so the
        // conversion to qint64 loses nothing.
        QTEST(qint64(json.value(QStringLiteral("callStartTime")).toDouble()), "start");
        QTEST(qint64(json.value(QStringLiteral("callEndTime")).toDouble()), "end");
        // The participants carry the full user name, but these two fields just what
        // `talk::jidNode` makes of it. The user is the initiator because the call data is marked
        // as outgoing.
        QCOMPARE(json.value(QStringLiteral("userName")).toString(), talk::jidNode(ownUsername()));
        QCOMPARE(json.value(QStringLiteral("initiator")).toString(), talk::jidNode(ownUsername()));
        QCOMPARE(json.value(QStringLiteral("accountId")).toString(),
                 m_factory->accountsController()->ownAccount().account().id());
        QCOMPARE(json.value(QStringLiteral("component")).toString(), QStringLiteral("LINUX"));
        // A group without issues is sent as a list with the single text `N/A`, not as an empty
        // list.
        QCOMPARE(texts(json.value(QStringLiteral("audioIssues"))), QStringList{QStringLiteral("N/A")});
        QCOMPARE(texts(json.value(QStringLiteral("videoIssues"))), QStringList{QStringLiteral("N/A")});
        // Nothing was collected: the six system details go out empty, the rest as "N/A".
        const QString notAvailable = QStringLiteral("N/A");
        const QJsonObject expectedEnvironment{
            {QStringLiteral("communications"), QString()},   {QStringLiteral("deviceModel"), QString()},
            {QStringLiteral("mainCircuitBoard"), QString()}, {QStringLiteral("memory"), QString()},
            {QStringLiteral("network"), QString()},          {QStringLiteral("processor"), QString()},
            {QStringLiteral("multimedia"), notAvailable},    {QStringLiteral("webcam"), notAvailable},
            {QStringLiteral("virusProtection"), notAvailable}, {QStringLiteral("operatingSystem"), QStringLiteral("LINUX")}};
        // The whole object is compared, so an additional or missing key fails as well.
        QCOMPARE(json.value(QStringLiteral("environment")).toObject(), expectedEnvironment);
        const LoggedPart* logs = partNamed(sent, "file");
        // The file part is present even without logs, with its usual name and no content.
        QVERIFY(logs);
        QCOMPARE(logs->fileName, QByteArray("logs.zip"));
        QVERIFY(logs->content.isEmpty());
        QTRY_VERIFY(!dialog);
    }

    // Before the own account is known it has no user name: the peers alone are sent, no
    // empty participant, and the rating still goes out.
    void ownAccountWithoutUserName()
    {
        AccountsController* accounts = m_factory->accountsController();
        // Copied before the cache is cleared, so that the account can be put back afterwards.
        const Backend::OwnAccount own = accounts->ownAccount();
        accounts->clearCache();
        QVERIFY(ownUsername().isEmpty());

        QPointer<CallQualityFeedbackDialog> dialog = open(call());
        ratingButtons(*dialog).at(1)->click();
        const QJsonObject json = sentJson(waitForFeedback());
        // Restored before the comparisons of the request: a failing one leaves the test at once,
        // and the later tests need the account.
        accounts->onRequestedOwnAccountReceived(own);
        QVERIFY(!ownUsername().isEmpty());
        QCOMPARE(json.value(QStringLiteral("rating")).toString(), QStringLiteral("GOODENOUGH"));
        QCOMPARE(texts(json.value(QStringLiteral("participants"))), QStringList{partner});
        // Fields with a single value fall back to `N/A`, while in the participants the unknown
        // user is simply left out.
        for (const char* key : {"userName", "initiator", "accountId"})
            QCOMPARE(json.value(QLatin1String(key)).toString(), QStringLiteral("N/A"));
        QTRY_VERIFY(!dialog);
    }

    void issuesPage_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<int>("boxes");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        // Six audio issues fill three rows of two. A video call shows twelve boxes, six rows of
        // two.
        QTest::newRow("audio") << false << 6 << 3 << 2;
        QTest::newRow("video") << true << 12 << 6 << 2;
    }

    void issuesPage()
    {
        QFETCH(bool, video);
        QPointer<CallQualityFeedbackDialog> dialog = open(call(video));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        ratingButtons(*dialog).at(2)->click();
        QCOMPARE(dialog->findChild<QStackedWidget*>()->currentIndex(), 1);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Call Quality Feedback"));
        // Choosing the third rating just turns the page; nothing may be sent before the user
        // submits.
        QVERIFY(service().requestCount(feedbackPath) == 0);

        const QList<QCheckBox*> boxes = dialog->findChildren<QCheckBox*>();
        QTEST(boxes.size(), "boxes");
        // Distinct vertical positions count the rows and distinct horizontal ones the columns.
        // Mapping to the dialog gives all boxes the same origin, whatever their parents are.
        QSet<int> rows;
        QSet<int> columns;
        for (QCheckBox* box : boxes) {
            QVERIFY2(box->isVisible(), qPrintable(box->text()));
            // Whole inside the dialog: none is clipped by a page held too small.
            QVERIFY2(dialog->rect().contains(QRect(box->mapTo(dialog, QPoint()), box->sizeHint())),
                     qPrintable(box->text()));
            rows.insert(box->mapTo(dialog, QPoint()).y());
            columns.insert(box->mapTo(dialog, QPoint()).x());
        }
        QTEST(rows.size(), "rows");
        QTEST(columns.size(), "columns");
        // Audio issues in the left column, in table order.
        QCheckBox* echo = issueBox(*dialog, QStringLiteral("I heard Echo"));
        QCheckBox* ended = issueBox(*dialog, QStringLiteral("Call ended unexpectedly"));
        QVERIFY(echo && ended);
        QCOMPARE(echo->mapTo(dialog, QPoint()).x(), *std::min_element(columns.cbegin(), columns.cend()));
        // With video the audio issues stay in one column, so the first and the last checked here
        // share their left edge, and a video issue sits beside them in the same row.
        if (video) {
            QCOMPARE(ended->mapTo(dialog, QPoint()).x(), echo->mapTo(dialog, QPoint()).x());
            QCheckBox* blurry = issueBox(*dialog, QStringLiteral("Movements are blurry"));
            QVERIFY(blurry);
            QCOMPARE(blurry->mapTo(dialog, QPoint()).y(), ended->mapTo(dialog, QPoint()).y());
        }
        QVERIFY(!NuvvTest::saveScreenshot(dialog, video ? QStringLiteral("callquality-issues-video")
                                                        : QStringLiteral("callquality-issues-audio"))
                     .isEmpty());
    }

    // Submit needs the Connected session and a ticked box or a comment.
    void submitRule()
    {
        // Starts in LoggedIn, which is not enough for submitting. Session and input are then
        // changed in turn, so the button has to be updated on either change, not just when the
        // page opens.
        QPointer<CallQualityFeedbackDialog> dialog = open(call(), SessionManager::LoggedIn);
        ratingButtons(*dialog).at(2)->click();
        QPushButton* submit = submitButton(*dialog);
        QCheckBox* box = issueBox(*dialog, QStringLiteral("Speech did not sound normal"));
        auto* comment = dialog->findChild<QTextEdit*>();
        QVERIFY(submit && box && comment);

        QVERIFY(!submit->isEnabled());
        box->setChecked(true);
        QVERIFY(!submit->isEnabled());
        dialog->setCallState(SessionManager::Connected);
        QVERIFY(submit->isEnabled());
        box->setChecked(false);
        QVERIFY(!submit->isEnabled());
        comment->setPlainText(QStringLiteral("Crackling"));
        QVERIFY(submit->isEnabled());
        // The comment is still there, so it is the lost session alone that disables the button,
        // and Connected enables it again without new input.
        dialog->setCallState(SessionManager::ReconnectingToJabber);
        QVERIFY(!submit->isEnabled());
        dialog->setCallState(SessionManager::Connected);
        QVERIFY(submit->isEnabled());
        comment->clear();
        QVERIFY(!submit->isEnabled());
    }

    void longCommentsAreCut_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("kept");
        // The limit itself has to pass uncut; 5000 characters lose the last 904.
        QTest::newRow("at the limit") << 4096 << 4096;
        QTest::newRow("5000") << 5000 << 4096;
        QTest::newRow("100000") << 100000 << 4096;
    }

    void longCommentsAreCut()
    {
        QFETCH(int, length);
        QPointer<CallQualityFeedbackDialog> dialog = open(call());
        ratingButtons(*dialog).at(2)->click();
        auto* comment = dialog->findChild<QTextEdit*>();
        QString text(length, QLatin1Char('x'));
        // The different first character shows which end was cut: the beginning has to stay.
        text[0] = QLatin1Char('A');
        comment->setPlainText(text);
        QTEST(comment->toPlainText().size(), "kept");
        QVERIFY(comment->toPlainText().startsWith(QLatin1Char('A')));
        QVERIFY(submitButton(*dialog)->isEnabled());
    }

    // Rating 1 collects the details and the log archives, then sends the ticked issues.
    void issuesAreSentWithTheLogs_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QString>("issuesKey");
        QTest::addColumn<QStringList>("issues");
        QTest::addColumn<QString>("commentKey");
        QTest::addColumn<QString>("emptyKey");

        QTest::newRow("audio") << false
                               << QStringList{QStringLiteral("I heard Echo"), QStringLiteral("I had delay on the call")}
                               << "audioIssues"
                               << QStringList{QStringLiteral("I hear Echo"), QStringLiteral("I have delay on the call")}
                               << "otherAudioIssues" << "videoIssues";
        // Audio issues of a video call are filed as video issues too.
        QTest::newRow("video") << true
                               << QStringList{QStringLiteral("I heard Echo"), QStringLiteral("Movements are blurry")}
                               << "videoIssues"
                               << QStringList{QStringLiteral("I hear Echo"), QStringLiteral("Movements are blurry")}
                               << "otherVideoIssues" << "audioIssues";
    }

    void issuesAreSentWithTheLogs()
    {
        QFETCH(bool, video);
        QFETCH(QStringList, ticked);
        QFETCH(QString, issuesKey);
        QFETCH(QString, commentKey);
        QFETCH(QString, emptyKey);
        QPointer<CallQualityFeedbackDialog> dialog = open(call(video));
        // The spinner is compared with the stack's geometry further down, which needs a finished
        // layout.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        submitIssues(*dialog, ticked, QStringLiteral("Noise after a minute"));
        auto* spinner = dialog->findChild<Spinner*>();
        QVERIFY(spinner->isVisible());
        // The spinner covers the pages exactly, so the form is hidden behind it while the
        // collection and the upload run.
        QCOMPARE(spinner->geometry(), dialog->findChild<QStackedWidget*>()->geometry());

        const LoggedRequest sent = waitForFeedback();
        const QJsonObject json = sentJson(sent);
        QCOMPARE(json.value(QStringLiteral("rating")).toString(), QStringLiteral("BAD"));
        QTEST(texts(json.value(issuesKey)), "issues");
        QCOMPARE(texts(json.value(emptyKey)), QStringList{QStringLiteral("N/A")});
        QCOMPARE(json.value(commentKey).toString(), QStringLiteral("Noise after a minute"));
        QCOMPARE(texts(json.value(QStringLiteral("participants"))), (QStringList{partner, ownUsername()}));
        QVERIFY(json.value(QStringLiteral("connections")).toArray().first().toObject().value(QStringLiteral("p2P")).toBool());
        const QJsonObject environment = json.value(QStringLiteral("environment")).toObject();
        // Unlike the ratings sent at once, this one waited for the system details, so these fields
        // must be filled.
        for (const char* key : {"deviceModel", "processor", "memory"})
            QVERIFY2(!environment.value(QLatin1String(key)).toString().isEmpty(), key);

        const LoggedPart* logs = partNamed(sent, "file");
        QVERIFY(logs);
        QCOMPARE(logs->fileName, QByteArray("logs.zip"));
        QCOMPARE(logs->contentType, QByteArray("application/zip"));
        // Maps entry names to contents, so the checks below do not depend on the order in the
        // archive.
        const QMap<QString, QByteArray> entries = archiveEntries<KZip>(logs->content);
        QVERIFY(entries.value(QStringLiteral("system_info.txt")).contains("Processor"));
        // The archive rotated in initTestCase. The failure text lists the names that did arrive.
        const QString archive = LogRotator::archiveName(QStringLiteral("zubbappbeta_logs"), 1);
        QVERIFY2(entries.contains(archive), qPrintable(entries.keys().join(QLatin1Char(' '))));
        // Only the rotated archives travel, never the logs being written.
        for (const QString& name : entries.keys())
            QVERIFY2(!name.contains(QStringLiteral("_log.log")), qPrintable(name));

        // After an issue report the user gets a confirmation and the dialog waits for it. The
        // ratings sent at once close without one.
        QTRY_VERIFY(messageBox(dialog));
        MessageBox* box = messageBox(dialog);
        QCOMPARE(box->informativeText(), QStringLiteral("Feedback sent successfully. Thank you."));
        QVERIFY(!spinner->isVisible());
        box->done(QMessageBox::Ok);
        QTRY_VERIFY(!dialog);
    }

    void failureShowsTheWarning()
    {
        m_status.storeRelease(400);
        QPointer<CallQualityFeedbackDialog> dialog = open(call());
        // This rating closes silently when it succeeds, but a failure must still be shown.
        ratingButtons(*dialog).at(1)->click();
        // After the request's own retries.
        QTRY_VERIFY_WITH_TIMEOUT(messageBox(dialog), 90000);
        MessageBox* box = messageBox(dialog);
        QCOMPARE(box->text(), QStringLiteral("Call Quality Feedback"));
        QCOMPARE(box->informativeText(), QStringLiteral("Feedback failed."));
        // The dialog stays open behind the warning and goes away only after it is confirmed.
        QVERIFY(dialog->isVisible());
        box->done(QMessageBox::Ok);
        QTRY_VERIFY(!dialog);
    }

    // Signing out closes the dialog at any step; what was under way is dropped.
    void signOutCloses_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("rating page") << "rating";
        QTest::newRow("issues page") << "issues";
        QTest::newRow("collecting") << "collecting";
        QTest::newRow("sending") << "sending";
    }

    void signOutCloses()
    {
        QFETCH(QString, step);
        // The held-back answer keeps the request open, so the sign-out falls into the sending
        // step.
        m_stall.storeRelease(step == QLatin1String("sending") ? 1 : 0);
        QPointer<CallQualityFeedbackDialog> dialog = open(call());
        if (step == QLatin1String("sending")) {
            ratingButtons(*dialog).at(1)->click();
            // Signing out before the request has arrived would test another step, so the test
            // waits for it here.
            QTRY_COMPARE(service().requestCount(feedbackPath), 1);
        } else if (step != QLatin1String("rating")) {
            ratingButtons(*dialog).at(2)->click();
            if (step == QLatin1String("collecting")) {
                // The helper clicks the rating once more. `click()` works on a button of a hidden
                // page too, and the issues page stays the current one.
                submitIssues(*dialog, {QStringLiteral("Call ended unexpectedly")}, QString());
                // The child object shows that the collection has begun, and the sign-out follows
                // while it runs.
                QVERIFY(dialog->findChild<SystemDetails*>());
            }
        }
        dialog->setCallState(SessionManager::LoggedOut);
        QTRY_VERIFY(!dialog);
        // The flag is cleared first, then the held request is answered, so a late reply really
        // comes in after the dialog has gone.
        m_stall.storeRelease(0);
        service().releaseStalled();
        // Nothing of the closed dialog runs on: no upload after a collection, no box.
        QTest::qWait(step == QLatin1String("collecting") ? 3000 : 300);
        QCOMPARE(service().requestCount(feedbackPath), step == QLatin1String("sending") ? 1 : 0);
        // A message box is a window of its own, so a stray one would be found among the top-level
        // widgets.
        for (QWidget* widget : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<MessageBox*>(widget) || !widget->isVisible());
    }

    // Taken down in reverse order of creation, with the rotator and its message handler before the
    // factory.
    void cleanupTestCase()
    {
        m_rotator.reset();
        m_factory.reset();
    }
};

// The tests build widgets, which need a QApplication to exist before the first one is created.
NUVV_TEST_MAIN(TestCallQualityFeedback)
#include "tst_callqualityfeedback.moc"
