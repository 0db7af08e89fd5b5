#include "testmain.h"

#include "screenshots.h"
#include "support/devservice/devclientprocess.h"
#include "support/devservice/devserviceprocess.h"
#include "support/gui/runningclient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <optional>

using DevClientProcess::alice;
using DevClientProcess::bob;

namespace {

const QString weekendTrip = QStringLiteral("weekend-trip@conference.talk.zubbapp.example");
const QColor answerGreen(0x74, 0xc3, 0x1a);
const QColor hangUpRed(0xdf, 0x17, 0x2f);
// The widgets' red buttons (the conference area's hang-up).
const QColor redPreset(0xe6, 0x39, 0x4e);
const QColor sendBlue(0x5a, 0xc0, 0xf2);
const QColor inputFrameBorder(0xe9, 0xe9, 0xe9);
// The main window's size for the chat: the navigation, the conversations and the chat
// column from 45 % of the width on.
const QSize chatWindowSize(1100, 1000);

// The points of `points` in the chat column.
QList<QPoint> inChatColumn(const QList<QPoint>& points)
{
    QList<QPoint> inColumn;
    for (const QPoint& point : points) {
        if (point.x() > chatWindowSize.width() * 45 / 100)
            inColumn.append(point);
    }
    return inColumn;
}

// The buttons of `points` in the chat column on the row of `inRow`.
QList<QPoint> inBar(const QList<QPoint>& points, const QPoint& inRow)
{
    QList<QPoint> inBar;
    for (const QPoint& point : inChatColumn(points)) {
        if (qAbs(point.y() - inRow.y()) <= 2)
            inBar.append(point);
    }
    return inBar;
}

// The chat event type of a sticker.
const int stickerEventType = 14;

// The input bar's icon buttons (emoticons, stickers, GIFs, contact, file, voice message)
// found from its blue Send button: the text frame's border left of it and above, the
// icon row over the frame. Empty when the bar is not seen.
QList<QPoint> inputBarButtons(const QImage& window)
{
    const QList<QRect> blue = RunningClient::areas(window, sendBlue, 300);
    if (blue.isEmpty())
        return {};
    const QRect send = *std::max_element(blue.begin(), blue.end(),
                                         [](const QRect& a, const QRect& b) { return a.bottom() < b.bottom(); });
    // Along the frame's upper part: its middle holds the pencil and the grey "Write...".
    const QPoint left =
        RunningClient::firstOf(window, inputFrameBorder, QPoint(send.left() - 1, send.top() + 2), QPoint(-1, 0));
    if (left.x() < 0)
        return {};
    const QPoint top =
        RunningClient::firstOf(window, inputFrameBorder, QPoint(left.x() + 10, send.center().y()), QPoint(0, -1));
    if (top.y() < 0)
        return {};
    // Buttons of 22 pixels (the GIF one 28) 10 apart, from 5 pixels right of the frame's edge.
    QList<QPoint> centres;
    for (int x : {16, 48, 83, 118, 150, 182})
        centres.append(QPoint(left.x() + x, top.y() - 16));
    return centres;
}

// Random bytes of `size` written to `path`; their MD5 in hexadecimal, empty when the file
// was not written.
QByteArray writeRandomFile(const QString& path, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / int(sizeof(quint32)));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size || !file.flush())
        return QByteArray();
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// The line of a transfer's end on alice's side: with the file's MD5 once sent, or another end.
JsonLineProcess::Match fileEnd(const QString& id)
{
    return [id](const QJsonObject& line) {
        if (line.value(QStringLiteral("event")) != QStringLiteral("file") || line.value(QStringLiteral("id")) != id)
            return false;
        const QString state = line.value(QStringLiteral("state")).toString();
        return line.contains(QStringLiteral("md5")) || state == QLatin1String("Declined")
            || state == QLatin1String("Canceled") || state == QLatin1String("Failed");
    };
}

JsonLineProcess::Match callLine(const QString& with, const QString& state)
{
    return DevClientProcess::eventLine(QStringLiteral("call"),
                                       {{QStringLiteral("with"), with}, {QStringLiteral("state"), state}});
}

// Libraries the login window has no need of: they come with the first call, voice message or report.
const QStringList onDemandLibraries{QStringLiteral("libQt5Multimedia"), QStringLiteral("libpulse"),
                                    QStringLiteral("libQt5Quick"), QStringLiteral("libQt5Qml"),
                                    QStringLiteral("libKF5Archive")};

// Those of `libraries` (beginnings of file names) that the process `pid` has mapped; null
// when its maps cannot be read.
std::optional<QStringList> mappedOf(qint64 pid, const QStringList& libraries)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(maps.readAll());
    QStringList mapped;
    for (const QString& library : libraries) {
        if (text.contains(QLatin1Char('/') + library))
            mapped << library;
    }
    return mapped;
}

QString screenshotPath(const QString& name)
{
    return QDir(NuvvTest::screenshotFolder()).filePath(name + QStringLiteral(".png"));
}

} // namespace

// Calls from zubb-dev-client as alice to ZubbAppBeta signed in as bob, both on one
// zubb-dev-service; the built client is seen and clicked through the X server.
class TestRunClientCalls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QVERIFY(m_service.startOn(m_folder.filePath(QStringLiteral("service"))));
        m_alice = DevClientProcess::start(m_folder.filePath(QStringLiteral("alice")), m_service,
                                          QStringLiteral("alice"), QStringLiteral("alice-demo"));
        QVERIFY(m_alice);
        QVERIFY(!m_alice->waitFor(DevClientProcess::state(QStringLiteral("Connected"))).isEmpty());
        // Her client prints the items of the chat it has open.
        QCOMPARE(run({{QStringLiteral("command"), QStringLiteral("open")}, {QStringLiteral("conversation"), bob}}),
                 QString());

        QVERIFY(RunningClient::start(m_client, QStringLiteral(ZUBB_CLIENT_PROGRAM), m_service,
                                     m_folder.filePath(QStringLiteral("bob")), m_folder.filePath(QStringLiteral("client.log"))));
        QVERIFY(!XTools::findWindow(QStringLiteral("Welcome to ZubbAppBeta")).isEmpty());
        const std::optional<QStringList> atLogin = mappedOf(m_client.processId(), onDemandLibraries);
        QVERIFY(atLogin);
        QVERIFY2(atLogin->isEmpty(), qPrintable(atLogin->join(' ')));
        m_mainWindow = RunningClient::signIn(QStringLiteral("bob"), QStringLiteral("bob-demo"),
                                             [this] { return requests(QStringLiteral("/conectivitiycheck")) > 0; });
        if (m_mainWindow.isEmpty())
            XTools::run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                   screenshotPath(QStringLiteral("run-calls-not-signed-in"))});
        QVERIFY2(!m_mainWindow.isEmpty(), "no main window");
        // Signed in: the session asks for the user's figures.
        QTRY_VERIFY_WITH_TIMEOUT(requests(QStringLiteral("/balance")) > 0, 30000);
        QTest::qWait(1000);
        QVERIFY(!RunningClient::picture(m_mainWindow, screenshotPath(QStringLiteral("run-calls-signed-in"))).isNull());
    }

    // A call while another page shows rings in the call pop-up, where it is answered.
    void callOnAnotherPageRingsInThePopUp()
    {
        QCOMPARE(call(false), QString());
        QVERIFY(!m_alice->waitFor(callLine(bob, QStringLiteral("Ringing"))).isEmpty());
        const QString popUp = XTools::findWindow(QStringLiteral("Calls"));
        QVERIFY2(!popUp.isEmpty(), "no call pop-up");
        // The pop-up's row: answer without and with the camera, and end.
        QList<QPoint> answers;
        QVERIFY(QTest::qWaitFor(
            [&] {
                answers = RunningClient::buttons(
                    RunningClient::picture(popUp, screenshotPath(QStringLiteral("run-calls-popup-ringing"))), answerGreen);
                return answers.size() == 2;
            },
            10000));

        QVERIFY(RunningClient::clickAt(popUp, answers.first()));
        QVERIFY(!m_alice->waitFor(callLine(bob, QStringLiteral("InProgress"))).isEmpty());
        QTest::qWait(1500);
        QVERIFY(!RunningClient::picture(popUp, screenshotPath(QStringLiteral("run-calls-popup-in-progress"))).isNull());

        QCOMPARE(hangUp(), QString());
        QVERIFY(!m_alice->waitFor(callLine(bob, QStringLiteral("Ended"))).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(RunningClient::visibleWindow(QStringLiteral("Calls")).isEmpty(), 10000);
    }

    // A call from the chat that shows rings in the single call area above it: the area
    // offers both answers (the demo camera is there) until one of them connects the call,
    // which its own red button ends; no pop-up beside it.
    void callInTheShownChatRingsInTheCallArea()
    {
        QVERIFY(openChat(alice));
        // Wide enough for the conversations and the chat with its call area side by side.
        QVERIFY(RunningClient::place(m_mainWindow, chatWindowSize));

        QCOMPARE(call(true), QString());
        QVERIFY(!m_alice->waitFor(callLine(bob, QStringLiteral("Ringing"))).isEmpty());
        // The area's buttons show in the chat column, in the window's upper half.
        const QString ringingPath = screenshotPath(QStringLiteral("run-calls-area-ringing"));
        QImage ringingPicture;
        QList<QPoint> hangUp;
        QList<QPoint> answers;
        const bool ringing = QTest::qWaitFor(
            [&] {
                ringingPicture = RunningClient::picture(m_mainWindow, ringingPath);
                hangUp = inChatColumn(RunningClient::buttons(ringingPicture, hangUpRed));
                answers = inChatColumn(RunningClient::buttons(ringingPicture, answerGreen));
                // The conversations' call row offers the answers too.
                return hangUp.size() == 1 && answers.size() == 2
                    && RunningClient::buttons(ringingPicture, answerGreen).size() >= 4;
            },
            NuvvTest::tryTimeoutMs);
        QVERIFY2(ringing, qPrintable(QStringLiteral("%1 hang-up and %2 answer buttons in the chat")
                                         .arg(hangUp.size())
                                         .arg(answers.size())));
        QVERIFY2(hangUp.first().y() < chatWindowSize.height() / 2, qPrintable(QString::number(hangUp.first().y())));
        // The area's scene and the ring brought Qt Quick and the sound along.
        const std::optional<QStringList> inCall = mappedOf(m_client.processId(), onDemandLibraries);
        QVERIFY(inCall);
        for (const char* library : {"libQt5Quick", "libQt5Qml", "libQt5Multimedia"})
            QVERIFY2(inCall->contains(QLatin1String(library)), library);
        // Audio, video, then hang-up along the bar.
        QCOMPARE(answers.first().y(), hangUp.first().y());
        QVERIFY(answers.first().x() < answers.last().x() && answers.last().x() < hangUp.first().x());
        QVERIFY(RunningClient::visibleWindow(QStringLiteral("Calls")).isEmpty());

        QVERIFY(RunningClient::clickAt(m_mainWindow, answers.first()));
        QVERIFY(!m_alice->waitFor(callLine(bob, QStringLiteral("InProgress"))).isEmpty());
        QTest::qWait(1500);
        const QImage talking =
            RunningClient::picture(m_mainWindow, screenshotPath(QStringLiteral("run-calls-area-in-progress")));
        QVERIFY(inChatColumn(RunningClient::buttons(talking, answerGreen)).isEmpty());
        const QList<QPoint> hangUps = inChatColumn(RunningClient::buttons(talking, hangUpRed));
        QCOMPARE(hangUps.size(), 1);

        QVERIFY(RunningClient::clickAt(m_mainWindow, hangUps.first()));
        QCOMPARE(m_alice->waitFor(callLine(bob, QStringLiteral("Ended"))).value(QStringLiteral("reason")),
                 QStringLiteral("normal"));
    }

    // Each of the input bar's buttons opens its pop-up over the bar; a click beside it
    // closes it.
    void inputBarButtonsOpenTheirPopUps_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("emoticons") << 0;
        QTest::newRow("stickers") << 1;
        QTest::newRow("gifs") << 2;
        QTest::newRow("contacts") << 3;
        QTest::newRow("voice") << 5;
    }

    void inputBarButtonsOpenTheirPopUps()
    {
        QFETCH(int, button);
        const QString popUp = openPopUp(button);
        QVERIFY2(!popUp.isEmpty(), "no pop-up");
        QTest::qWait(1500);
        QVERIFY(XTools::run(QStringLiteral("import"),
                            {QStringLiteral("-window"), QStringLiteral("root"),
                             screenshotPath(QStringLiteral("run-composer-%1").arg(QString::fromLatin1(QTest::currentDataTag())))}));
        QVERIFY(closePopUp(popUp));
    }

    void fileButtonOpensTheFileDialog()
    {
        const QList<QPoint> buttons = inputBarButtons(barPicture());
        QCOMPARE(buttons.size(), 6);
        QVERIFY(RunningClient::clickAt(m_mainWindow, buttons.at(4)));
        const QString dialog = XTools::findWindow(QStringLiteral("Send File"));
        QVERIFY2(!dialog.isEmpty(), "no file dialog");
        QTest::qWait(1000);
        QVERIFY(!RunningClient::picture(dialog, screenshotPath(QStringLiteral("run-composer-file"))).isNull());
        QVERIFY(XTools::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog}));
        QVERIFY(XTools::xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(RunningClient::visibleWindow(QStringLiteral("Send File")).isEmpty(), 10000);
    }

    // The GIF picker shows the service's trending GIFs: each of the demo world's four
    // previews is fetched.
    void gifPickerListsTheDemoGifs()
    {
        const QString popUp = openPopUp(2);
        QVERIFY2(!popUp.isEmpty(), "no GIF picker");
        QTRY_COMPARE_WITH_TIMEOUT(gifPreviews().size(), 4, 20000);
        QTest::qWait(1500);
        QVERIFY(XTools::run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                       screenshotPath(QStringLiteral("run-composer-gif-list"))}));
        QVERIFY(closePopUp(popUp));
    }

    // The picker's first catalogue tab, its first sticker: alice's client shows it from bob.
    void stickerReachesTheDevClient()
    {
        const QString popUp = openPopUp(1);
        QVERIFY2(!popUp.isEmpty(), "no sticker picker");
        QTest::qWait(1000);
        // Tabs of 40 pixels along the top, the recent ones first.
        QVERIFY(RunningClient::clickAt(popUp, QPoint(60, 20)));
        QTest::qWait(1500);
        QVERIFY(!RunningClient::picture(popUp, screenshotPath(QStringLiteral("run-composer-sticker-tab"))).isNull());
        QVERIFY(RunningClient::clickAt(popUp, QPoint(64, 97)));
        const QJsonObject sticker = m_alice->waitFor(DevClientProcess::eventLine(
            QStringLiteral("message"), {{QStringLiteral("from"), bob}, {QStringLiteral("type"), stickerEventType}}));
        QVERIFY(!sticker.isEmpty());
        QCOMPARE(sticker.value(QStringLiteral("text")), QStringLiteral("\u2068Bob Berg\u2069 sent a sticker."));
        QCOMPARE(sticker.value(QStringLiteral("incoming")), true);
        QVERIFY(!RunningClient::picture(m_mainWindow, screenshotPath(QStringLiteral("run-composer-sticker-sent"))).isNull());
    }

    // A file alice offers peer to peer shows in bob's open chat by itself, with Accept and
    // Decline: Accept saves it whole into his downloads, Decline ends her transfer. That it shows as it
    // arrives, with no wait, is tst_filesharing's anOfferShowsAtOnce; how soon is no check of
    // a suite, whose waits are a busy machine's.
    void peerToPeerOfferShowsAcceptAndDecline()
    {
        QVERIFY(openChat(alice));
        QVERIFY(RunningClient::place(m_mainWindow, chatWindowSize));

        const QString sent = m_folder.filePath(QStringLiteral("route.bin"));
        const QByteArray md5 = writeRandomFile(sent, 256 * 1024 + 5);
        const QString accepted = sendFile(sent);
        QVERIFY(!accepted.isEmpty());
        QList<QPoint> offer = offerButtons(QStringLiteral("run-files-offer"));
        QVERIFY2(offer.size() == 2, "no Accept and Decline in the chat");
        QVERIFY(RunningClient::clickAt(m_mainWindow, offer.first()));
        const QJsonObject alicesEnd = m_alice->waitFor(fileEnd(accepted));
        QCOMPARE(alicesEnd.value(QStringLiteral("state")), QStringLiteral("Sent"));
        QCOMPARE(alicesEnd.value(QStringLiteral("md5")).toString().toLatin1(), md5);
        const QString received = receivedFile(QStringLiteral("route.bin"));
        QVERIFY2(!received.isEmpty(), "not in bob's downloads");
        QFile copy(received);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(QCryptographicHash::hash(copy.readAll(), QCryptographicHash::Md5).toHex(), md5);
        QTest::qWait(1000);
        QVERIFY(!RunningClient::picture(m_mainWindow, screenshotPath(QStringLiteral("run-files-received"))).isNull());

        const QString declined = m_folder.filePath(QStringLiteral("unwanted.bin"));
        QVERIFY(!writeRandomFile(declined, 4096).isEmpty());
        const QString refused = sendFile(declined);
        QVERIFY(!refused.isEmpty());
        offer = offerButtons(QStringLiteral("run-files-second-offer"), offer.first().y());
        QCOMPARE(offer.size(), 2);
        QVERIFY(RunningClient::clickAt(m_mainWindow, offer.last()));
        QCOMPARE(m_alice->waitFor(fileEnd(refused)).value(QStringLiteral("state")), QStringLiteral("Declined"));
        QTest::qWait(1000);
        QVERIFY(!RunningClient::picture(m_mainWindow, screenshotPath(QStringLiteral("run-files-declined"))).isNull());
    }

    // Alice calls the demo group from her client; carol answers on hers and bob in the
    // group's chat, from the conference area's own answer button: its strip shows the
    // others' tiles.
    void aGroupCallShowsTheTiles()
    {
        m_carol = DevClientProcess::start(m_folder.filePath(QStringLiteral("carol")), m_service,
                                          QStringLiteral("carol"), QStringLiteral("carol-demo"));
        QVERIFY(m_carol);
        QVERIFY(!m_carol->waitFor(DevClientProcess::state(QStringLiteral("Connected"))).isEmpty());
        QVERIFY(openChat(weekendTrip));
        QVERIFY(RunningClient::place(m_mainWindow, chatWindowSize));

        QVERIFY(carolAnswersAlicesGroupCall());

        // The area's answer button beside its hang-up, in the chat's upper half (the
        // group's avatar in the chat header is green too).
        QList<QPoint> answer;
        QList<QPoint> hangUp;
        const bool ringing = QTest::qWaitFor(
            [&] {
                const QImage picture =
                    RunningClient::picture(m_mainWindow, screenshotPath(QStringLiteral("run-calls-group-ringing")));
                hangUp = inChatColumn(RunningClient::buttons(picture, redPreset));
                answer = hangUp.size() == 1 ? inBar(RunningClient::buttons(picture, answerGreen), hangUp.first())
                                            : QList<QPoint>();
                return answer.size() == 1 && hangUp.size() == 1;
            },
            NuvvTest::tryTimeoutMs);
        QVERIFY2(ringing, qPrintable(QStringLiteral("%1 answer and %2 hang-up buttons in the chat")
                                         .arg(answer.size())
                                         .arg(hangUp.size())));
        QVERIFY(answer.first().y() < chatWindowSize.height() / 2);
        QVERIFY(RunningClient::clickAt(m_mainWindow, answer.first()));

        const bool joined = QTest::qWaitFor(
            [&] {
                const QImage talking =
                    RunningClient::picture(m_mainWindow, screenshotPath(QStringLiteral("run-calls-group-tiles")));
                return inBar(RunningClient::buttons(talking, answerGreen), hangUp.first()).isEmpty();
            },
            NuvvTest::tryTimeoutMs);
        QVERIFY(joined);
        QTest::qWait(2000);
        const QImage talking =
            RunningClient::picture(m_mainWindow, screenshotPath(QStringLiteral("run-calls-group-tiles")));
        const QList<QPoint> stillThere = inChatColumn(RunningClient::buttons(talking, redPreset));
        QCOMPARE(stillThere.size(), 1);

        // Bob leaves; alice's call ends the others'.
        QVERIFY(RunningClient::clickAt(m_mainWindow, stillThere.first()));
        QCOMPARE(run({{QStringLiteral("command"), QStringLiteral("hangup")}, {QStringLiteral("with"), weekendTrip}}),
                 QString());
        QVERIFY(!m_carol->waitFor(callLine(weekendTrip, QStringLiteral("Ended"))).isEmpty());
    }

    // Alice calls the group again and carol answers; bob declines in the chat's call area,
    // and the chat's header then offers Join Call, which joins the call that runs: alice's
    // and carol's call goes on, and bob's area shows the call with its hang-up. Alice then
    // leaves, and bob and carol talk on until bob hangs up.
    void aDeclinedGroupCallIsJoinedFromTheChat()
    {
        QVERIFY(m_carol);
        QVERIFY(carolAnswersAlicesGroupCall());
        const int carolsLines = m_carol->lines().size();

        QList<QPoint> decline;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QImage picture =
                    RunningClient::picture(m_mainWindow, screenshotPath(QStringLiteral("run-calls-group-rings-again")));
                decline = inChatColumn(RunningClient::buttons(picture, redPreset));
                return decline.size() == 1
                    && inBar(RunningClient::buttons(picture, answerGreen), decline.first()).size() == 1;
            },
            NuvvTest::tryTimeoutMs));
        QVERIFY(RunningClient::clickAt(m_mainWindow, decline.first()));

        // Join Call: a green strip wider than tall in the upper part of the chat column.
        QPoint join;
        const bool offered = QTest::qWaitFor(
            [&] {
                const QImage picture =
                    RunningClient::picture(m_mainWindow, screenshotPath(QStringLiteral("run-calls-group-join")));
                for (const QRect& area : RunningClient::areas(picture, answerGreen, 300)) {
                    if (area.width() > 2 * area.height() && area.top() < chatWindowSize.height() / 3
                        && area.left() > chatWindowSize.width() * 45 / 100)
                        join = area.center();
                }
                return !join.isNull() && inChatColumn(RunningClient::buttons(picture, redPreset)).isEmpty();
            },
            NuvvTest::tryTimeoutMs);
        QVERIFY2(offered, "no Join Call in the chat's header");
        QVERIFY(RunningClient::clickAt(m_mainWindow, join));

        QList<QPoint> hangUp;
        const bool joined = QTest::qWaitFor(
            [&] {
                const QImage talking =
                    RunningClient::picture(m_mainWindow, screenshotPath(QStringLiteral("run-calls-group-joined")));
                hangUp = inChatColumn(RunningClient::buttons(talking, redPreset));
                return hangUp.size() == 1
                    && inBar(RunningClient::buttons(talking, answerGreen), hangUp.first()).isEmpty();
            },
            NuvvTest::tryTimeoutMs);
        QVERIFY(joined);
        QTest::qWait(2000);
        const QString joinedPicture = screenshotPath(QStringLiteral("run-calls-group-joined"));
        QVERIFY(!RunningClient::picture(m_mainWindow, joinedPicture).isNull());
        // Nobody's call ended meanwhile.
        const auto endedSince = [](JsonLineProcess& client, int from) {
            const QList<QJsonObject> lines = client.lines().mid(from);
            return std::any_of(lines.cbegin(), lines.cend(), callLine(weekendTrip, QStringLiteral("Ended")));
        };
        QVERIFY(!endedSince(*m_carol, carolsLines));

        const int alicesLines = m_alice->lines().size();
        QCOMPARE(run({{QStringLiteral("command"), QStringLiteral("hangup")}, {QStringLiteral("with"), weekendTrip}}),
                 QString());
        QTRY_VERIFY_WITH_TIMEOUT(endedSince(*m_alice, alicesLines), NuvvTest::tryTimeoutMs);
        QTest::qWait(2000);
        const QImage withoutAlice =
            RunningClient::picture(m_mainWindow, screenshotPath(QStringLiteral("run-calls-group-caller-left")));
        QCOMPARE(inChatColumn(RunningClient::buttons(withoutAlice, redPreset)), hangUp);
        QVERIFY(!endedSince(*m_carol, carolsLines));

        QVERIFY(RunningClient::clickAt(m_mainWindow, hangUp.first()));
        QVERIFY(!m_carol->waitFor(callLine(weekendTrip, QStringLiteral("Ended"))).isEmpty());
    }

    void cleanupTestCase()
    {
        RunningClient::quit(m_client);
        DevClientProcess::quit(m_alice);
        DevClientProcess::quit(m_carol);
        m_service.stop();
    }

private:
    QImage barPicture()
    {
        return RunningClient::picture(m_mainWindow, screenshotPath(QStringLiteral("run-composer-bar")));
    }

    // Clicks the input bar's button `button`; the pop-up it opened, empty when none came.
    QString openPopUp(int button)
    {
        const QStringList before = RunningClient::shownWindows();
        const QList<QPoint> buttons = inputBarButtons(barPicture());
        if (buttons.size() != 6 || !RunningClient::clickAt(m_mainWindow, buttons.at(button)))
            return QString();
        QStringList opened;
        const bool shown = QTest::qWaitFor(
            [&] {
                opened = RunningClient::shownWindows();
                for (const QString& window : before)
                    opened.removeAll(window);
                return !opened.isEmpty();
            },
            10000);
        return shown ? opened.constFirst() : QString();
    }

    // A click on the chat beside the pop-up closes it (Escape would reach the page, which
    // closes the chat).
    bool closePopUp(const QString& popUp)
    {
        return RunningClient::clickAt(m_mainWindow, QPoint(RunningClient::windowSize(m_mainWindow).width() - 100, 400))
            && QTest::qWaitFor([&] { return !RunningClient::shownWindows().contains(popUp); }, 10000);
    }

    // The GIF previews the service was asked for, each once.
    QSet<QString> gifPreviews()
    {
        QSet<QString> previews;
        for (const QJsonObject& line : m_service.requestLines()) {
            const QString request = line.value(QStringLiteral("request")).toString();
            if (request.contains(QStringLiteral("/gif-media/")))
                previews.insert(request.section(QStringLiteral("/gif-media/"), 1).section(QLatin1Char('/'), 0, 0));
        }
        return previews;
    }

    // The built client's own command line opens the chat with `jid` in its running window.
    bool openChat(const QString& jid)
    {
        if (RunningClient::secondStart(m_client, {QStringLiteral("/chat"), jid}) != 0)
            return false;
        QTest::qWait(1500);
        return true;
    }

    // Alice calls bob; the error her client names.
    QString call(bool video)
    {
        return run({{QStringLiteral("command"), QStringLiteral("call")},
                    {QStringLiteral("to"), bob},
                    {QStringLiteral("video"), video}});
    }

    QString hangUp()
    {
        return run({{QStringLiteral("command"), QStringLiteral("hangup")}, {QStringLiteral("with"), bob}});
    }

    // Alice offers the file to bob peer to peer; the transfer's id, empty when her client
    // did not start it.
    QString sendFile(const QString& path)
    {
        if (!run({{QStringLiteral("command"), QStringLiteral("sendFile")},
                  {QStringLiteral("to"), bob},
                  {QStringLiteral("path"), path}})
                 .isEmpty())
            return QString();
        return m_alice
            ->waitFor(DevClientProcess::eventLine(QStringLiteral("file"), {{QStringLiteral("name"), QFileInfo(path).fileName()},
                                                                          {QStringLiteral("incoming"), false}}))
            .value(QStringLiteral("id"))
            .toString();
    }

    // Accept and Decline of the newest offer in the chat: the two black round buttons side
    // by side lowest in the chat column, waited for a few seconds; fewer when none show.
    // The lowest pair of Accept and Decline buttons in the chat, below `below`: a received
    // file's item keeps a pair of round buttons of the same look where its offer was.
    QList<QPoint> offerButtons(const QString& picture, int below = -1)
    {
        QList<QPoint> pair;
        const bool shown = QTest::qWaitFor(
            [&] {
                const QImage shown = RunningClient::picture(m_mainWindow, screenshotPath(picture));
                QList<QPoint> round;
                for (const QRect& area : RunningClient::areas(shown, Qt::black, 250)) {
                    if (qAbs(area.width() - 32) <= 3 && qAbs(area.height() - 32) <= 3)
                        round.append(area.center());
                }
                pair.clear();
                for (const QPoint& left : inChatColumn(round)) {
                    for (const QPoint& right : inChatColumn(round)) {
                        if (qAbs(left.y() - right.y()) <= 2 && right.x() - left.x() > 30 && right.x() - left.x() < 45
                            && left.y() > below + 16 && (pair.isEmpty() || left.y() > pair.first().y()))
                            pair = {left, right};
                    }
                }
                return pair.size() == 2;
            },
            NuvvTest::tryTimeoutMs);
        return shown ? pair : QList<QPoint>();
    }

    // Where bob's client saved the received file `name`; empty when it is nowhere in his
    // profile.
    QString receivedFile(const QString& name)
    {
        QDirIterator files(m_folder.filePath(QStringLiteral("bob")), {name}, QDir::Files, QDirIterator::Subdirectories);
        return files.hasNext() ? files.next() : QString();
    }

    // Alice calls the demo group from her client and carol answers on hers.
    bool carolAnswersAlicesGroupCall()
    {
        return run({{QStringLiteral("command"), QStringLiteral("call")},
                    {QStringLiteral("to"), weekendTrip},
                    {QStringLiteral("video"), false}})
                   .isEmpty()
            && !m_carol->waitFor(callLine(weekendTrip, QStringLiteral("Initiating"))).isEmpty()
            && run(m_carol.get(), {{QStringLiteral("command"), QStringLiteral("answer")},
                                   {QStringLiteral("with"), weekendTrip}})
                   .isEmpty()
            && !m_carol->waitFor(callLine(weekendTrip, QStringLiteral("InProgress"))).isEmpty();
    }

    QString run(const QJsonObject& line) { return run(m_alice.get(), line); }
    static QString run(JsonLineProcess* client, const QJsonObject& line)
    {
        return DevClientProcess::run(*client, line).value(QStringLiteral("error")).toString();
    }

    // The service's request lines so far whose target holds `part`.
    int requests(const QString& part)
    {
        int count = 0;
        for (const QJsonObject& line : m_service.requestLines())
            count += line.value(QStringLiteral("request")).toString().contains(part);
        return count;
    }

    QTemporaryDir m_folder;
    DevServiceProcess m_service;
    std::unique_ptr<JsonLineProcess> m_alice;
    std::unique_ptr<JsonLineProcess> m_carol;
    QProcess m_client;
    QString m_mainWindow;
};

NUVV_TEST_GUILESS_MAIN(TestRunClientCalls)
#include "tst_runclientcalls.moc"
