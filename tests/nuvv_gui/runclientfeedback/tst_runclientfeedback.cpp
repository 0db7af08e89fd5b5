#include "testmain.h"

#include "screenshots.h"
#include "support/breakpad/archiveentries.h"
#include "support/devservice/devclientprocess.h"
#include "support/devservice/devserviceprocess.h"
#include "support/gui/runningclient.h"

#include <KZip>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using DevClientProcess::alice;
using DevClientProcess::bob;

namespace {

const QColor callGreen(0x74, 0xc3, 0x1a);
// The sad face of the third rating button.
const QColor sadFaceRed(0xe8, 0x68, 0x5a);
const QString ratingTitle = QStringLiteral("Please rate your call");
const QString issuesTitle = QStringLiteral("Call Quality Feedback");
const QString feedbackPath = QStringLiteral("/v3/feedback/call-quality");
// Wide enough for the conversations and the chat with its header side by side.
const QSize chatWindowSize(1100, 1000);
// The engine counts a call's time from the answer; a little more than the 10 s that
// qualify a call.
const int callTimeMs = 11000;

// A state line of alice's call `id` with bob.
JsonLineProcess::Match callLine(const QString& id, const QString& state)
{
    return DevClientProcess::eventLine(
        QStringLiteral("call"),
        {{QStringLiteral("with"), bob}, {QStringLiteral("state"), state}, {QStringLiteral("id"), id}});
}

QString screenshotPath(const QString& name)
{
    return QDir(NuvvTest::screenshotFolder()).filePath(name + QStringLiteral(".png"));
}

// The chat header's audio call button: the leftmost green button of the chat column's
// upper part (the advertisement's green letters above are smaller). A null point when it
// is not seen.
QPoint audioCallButton(const QImage& window)
{
    for (const QRect& area : RunningClient::areas(window, callGreen, 400)) {
        if (area.left() > chatWindowSize.width() * 45 / 100 && area.bottom() < 320 && area.height() >= 24)
            return area.center();
    }
    return QPoint();
}

// The unticked check boxes' inner squares in `dialog`, top to bottom and left to right.
QList<QPoint> checkBoxes(const QImage& dialog)
{
    // Their fill differs from the page's grey by less than the tolerance of `areas`, so
    // they are looked for in a mask of that fill alone.
    const QRgb fill = qRgb(0xe9, 0xe9, 0xe9);
    QImage mask(dialog.size(), QImage::Format_RGB32);
    for (int y = 0; y < dialog.height(); ++y) {
        for (int x = 0; x < dialog.width(); ++x)
            mask.setPixel(x, y, dialog.pixel(x, y) == fill ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
    QList<QPoint> boxes;
    for (const QRect& area : RunningClient::areas(mask, Qt::white, 100)) {
        if (area.width() >= 10 && area.width() <= 18 && area.height() >= 10 && area.height() <= 18)
            boxes.append(area.center());
    }
    std::sort(boxes.begin(), boxes.end(), [](const QPoint& a, const QPoint& b) {
        return qAbs(a.y() - b.y()) > 3 ? a.y() < b.y() : a.x() < b.x();
    });
    return boxes;
}

// The green ticked check boxes in `dialog`.
int tickedBoxes(const QImage& dialog)
{
    int ticked = 0;
    for (const QRect& area : RunningClient::areas(dialog, callGreen, 60))
        ticked += area.width() >= 10 && area.width() <= 18 && area.height() >= 10 && area.height() <= 18;
    return ticked;
}

QStringList texts(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list.append(item.toString());
    return list;
}

} // namespace

// ZubbAppBeta signed in as bob calls alice, whom zubb-dev-client answers, both on one
// zubb-dev-service: of five calls of more than 10 s one offers the call-quality feedback,
// and the rating sent from it is kept by the service.
class TestRunClientFeedback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_data = m_folder.filePath(QStringLiteral("service"));
        QVERIFY(m_service.startOn(m_data));
        m_alice = DevClientProcess::start(m_folder.filePath(QStringLiteral("alice")), m_service,
                                          QStringLiteral("alice"), QStringLiteral("alice-demo"));
        QVERIFY(m_alice);
        QVERIFY(!m_alice->waitFor(DevClientProcess::state(QStringLiteral("Connected"))).isEmpty());

        QVERIFY(RunningClient::start(m_client, QStringLiteral(ZUBB_CLIENT_PROGRAM), m_service,
                                     m_folder.filePath(QStringLiteral("bob")), m_folder.filePath(QStringLiteral("client.log"))));
        m_mainWindow = RunningClient::signIn(QStringLiteral("bob"), QStringLiteral("bob-demo"),
                                             [this] { return m_service.requestCount(QStringLiteral("/conectivitiycheck")) > 0; });
        QVERIFY2(!m_mainWindow.isEmpty(), "no main window");
        QTRY_VERIFY_WITH_TIMEOUT(m_service.requestCount(QStringLiteral("/balance")) > 0, 30000);

        // Alice's chat, shown through a second start.
        QCOMPARE(RunningClient::secondStart(m_client, {QStringLiteral("/chat"), alice}), 0);
        QTest::qWait(1500);
        QVERIFY(RunningClient::place(m_mainWindow, chatWindowSize));
    }

    // Five answered audio calls of more than 10 s: the sampling counter meets one multiple
    // of five among them, so exactly one offers the dialog. It is answered with rating 1 and
    // two issues as soon as it shows.
    void oneOfFiveCallsOffersFeedback()
    {
        QSet<QString> offers;
        for (int call = 1; call <= 5; ++call) {
            placeAnsweredCall(call);
            if (QTest::currentTestFailed())
                return;
            // The offer follows the end at once; a late one is still counted after the next call.
            QString dialog;
            const bool offered = QTest::qWaitFor(
                [&] {
                    dialog = RunningClient::visibleWindow(ratingTitle);
                    return !dialog.isEmpty();
                },
                call == 5 ? 10000 : 5000);
            if (!offered || offers.contains(dialog))
                continue;
            offers.insert(dialog);
            rateBadWithTwoIssues(dialog);
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(offers.size(), 1);
        QCOMPARE(m_service.requestCount(feedbackPath), 1);
    }

    // What the rating sent: kept under the service's data folder and listed by `dump`.
    void ratingIsStoredAndListed()
    {
        const QJsonArray received = m_service.control("dump", QStringLiteral("dump"))
                                        .value(QStringLiteral("dump"))
                                        .toObject()
                                        .value(QStringLiteral("received"))
                                        .toArray();
        QJsonObject stored;
        int count = 0;
        for (const QJsonValue& row : received) {
            const QJsonArray columns = row.toArray();
            if (columns.at(2).toString() != QLatin1String("call-quality"))
                continue;
            ++count;
            stored = QJsonDocument::fromJson(columns.at(4).toString().toUtf8()).object();
        }
        QCOMPARE(count, 1);
        const QJsonObject report = stored.value(QStringLiteral("report")).toObject();
        QCOMPARE(report.value(QStringLiteral("rating")).toString(), QStringLiteral("BAD"));
        QCOMPARE(report.value(QStringLiteral("callType")).toString(), QStringLiteral("AUDIO"));
        QCOMPARE(texts(report.value(QStringLiteral("audioIssues"))),
                 (QStringList{QStringLiteral("I hear Echo"), QStringLiteral("I have delay on the call")}));
        QCOMPARE(texts(report.value(QStringLiteral("participants"))), (QStringList{alice, bob}));
        QCOMPARE(report.value(QStringLiteral("userName")).toString(), QStringLiteral("bob"));
        QCOMPARE(report.value(QStringLiteral("component")).toString(), QStringLiteral("LINUX"));
        const qint64 start = qint64(report.value(QStringLiteral("callStartTime")).toDouble());
        const qint64 end = qint64(report.value(QStringLiteral("callEndTime")).toDouble());
        QVERIFY2(end - start >= 10, qPrintable(QStringLiteral("%1 .. %2").arg(start).arg(end)));
        // Rating 1 collected the machine's details.
        const QJsonObject environment = report.value(QStringLiteral("environment")).toObject();
        QVERIFY(!environment.value(QStringLiteral("processor")).toString().isEmpty());

        const QJsonArray files = stored.value(QStringLiteral("files")).toArray();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first().toObject().value(QStringLiteral("fileName")).toString(), QStringLiteral("logs.zip"));
        const QStringList kept = QDir(QDir(m_data).filePath(QStringLiteral("call-quality")))
                                     .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(kept.size(), 1);
        QFile logs(QDir(m_data).filePath(QStringLiteral("call-quality/%1/logs.zip").arg(kept.first())));
        QVERIFY(logs.open(QIODevice::ReadOnly));
        const QByteArray zip = logs.readAll();
        QCOMPARE(zip.size(), files.first().toObject().value(QStringLiteral("size")).toInt());
        const QMap<QString, QByteArray> entries = archiveEntries<KZip>(zip);
        QVERIFY2(entries.value(QStringLiteral("system_info.txt")).contains("Processor"),
                 qPrintable(entries.keys().join(QLatin1Char(' '))));
    }

    void cleanupTestCase()
    {
        RunningClient::quit(m_client);
        DevClientProcess::quit(m_alice);
        m_service.stop();
    }

private:
    // Bob calls alice from the chat header; she answers, and after `callTimeMs` hangs up.
    void placeAnsweredCall(int call)
    {
        QPoint button;
        QVERIFY(QTest::qWaitFor(
            [&] {
                button = audioCallButton(RunningClient::picture(
                    m_mainWindow, m_folder.filePath(QStringLiteral("chat-%1.png").arg(call))));
                return !button.isNull();
            },
            15000));
        QVERIFY(RunningClient::clickAt(m_mainWindow, button));
        // The call reaches her as incoming and not yet answered. Her client may repeat a
        // state: each call is followed by its own id.
        const QJsonObject ringing = m_alice->waitFor([this](const QJsonObject& line) {
            return DevClientProcess::eventLine(QStringLiteral("call"), {{QStringLiteral("with"), bob},
                                                                        {QStringLiteral("state"), QStringLiteral("Initiating")}})(line)
                && !m_callIds.contains(line.value(QStringLiteral("id")).toString());
        });
        QVERIFY2(!ringing.isEmpty(), "alice's client did not ring");
        const QString id = ringing.value(QStringLiteral("id")).toString();
        m_callIds.insert(id);
        QCOMPARE(run({{QStringLiteral("command"), QStringLiteral("answer")}, {QStringLiteral("with"), bob}}), QString());
        QVERIFY(!m_alice->waitFor(callLine(id, QStringLiteral("InProgress"))).isEmpty());
        QTest::qWait(callTimeMs);
        QCOMPARE(run({{QStringLiteral("command"), QStringLiteral("hangup")}, {QStringLiteral("with"), bob}}), QString());
        QVERIFY(!m_alice->waitFor(callLine(id, QStringLiteral("Ended"))).isEmpty());
    }

    // The third choice, the two issues of the first row, Submit; then the thank-you box's Ok.
    void rateBadWithTwoIssues(const QString& dialog)
    {
        QTest::qWait(1000);
        const QImage rating = RunningClient::picture(dialog, screenshotPath(QStringLiteral("run-feedback-rating")));
        const QList<QRect> faces = RunningClient::areas(rating, sadFaceRed, 40);
        QCOMPARE(faces.size(), 1);
        QVERIFY(RunningClient::clickAt(dialog, faces.first().center()));

        const QString issues = XTools::findWindow(issuesTitle);
        QVERIFY2(!issues.isEmpty(), "no issues page");
        QTest::qWait(1000);
        const QImage page = RunningClient::picture(issues, m_folder.filePath(QStringLiteral("issues.png")));
        const QList<QPoint> boxes = checkBoxes(page);
        QCOMPARE(boxes.size(), 6);
        // "I heard Echo" and "I had delay on the call".
        QVERIFY(RunningClient::clickAt(issues, boxes.at(0)));
        QVERIFY(RunningClient::clickAt(issues, boxes.at(1)));
        QTest::qWait(500);
        const QImage ticked = RunningClient::picture(issues, screenshotPath(QStringLiteral("run-feedback-ticked")));
        QCOMPARE(tickedBoxes(ticked), 2);
        const QList<QRect> submit = RunningClient::areas(ticked, callGreen, 400);
        QCOMPARE(submit.size(), 1);

        const QStringList before = RunningClient::shownWindows();
        QVERIFY(RunningClient::clickAt(issues, submit.first().center()));
        // Details and logs collected, the upload taken by the service.
        QTRY_VERIFY_WITH_TIMEOUT(m_service.requestCount(feedbackPath) == 1, 60000);
        QStringList opened;
        QVERIFY(QTest::qWaitFor(
            [&] {
                opened = RunningClient::shownWindows();
                for (const QString& window : before)
                    opened.removeAll(window);
                return !opened.isEmpty();
            },
            20000));
        QTest::qWait(500);
        QVERIFY(!RunningClient::picture(opened.first(), screenshotPath(QStringLiteral("run-feedback-thanks"))).isNull());
        QVERIFY(XTools::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), opened.first()}));
        QVERIFY(XTools::xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QTRY_VERIFY_WITH_TIMEOUT(RunningClient::visibleWindow(issuesTitle).isEmpty(), 10000);
    }

    QString run(const QJsonObject& line)
    {
        return DevClientProcess::run(*m_alice, line).value(QStringLiteral("error")).toString();
    }

    QTemporaryDir m_folder;
    QString m_data;
    DevServiceProcess m_service;
    std::unique_ptr<JsonLineProcess> m_alice;
    QProcess m_client;
    QString m_mainWindow;
    QSet<QString> m_callIds;
};

NUVV_TEST_GUILESS_MAIN(TestRunClientFeedback)
#include "tst_runclientfeedback.moc"
