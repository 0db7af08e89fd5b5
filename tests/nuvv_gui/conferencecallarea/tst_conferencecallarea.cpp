/*
 * Checks how the conference call area draws a group call and which engine calls its buttons cause,
 * against a simulated calling service. One account signs in before the first case and stays for
 * the whole run. A case then scripts a call with groupCall, fills a small model by hand with row,
 * or does both, and gives the result to a single tile, the strip, the area or the whole call
 * widget. What the user would see is read from the widgets, and what the engine was asked to do
 * from the simulation's record of calls, often cleared just before the click under test. The last
 * two cases sign in further members, whose sessions place, answer and end the call themselves.
 */
#include "hostiletexts.h"
#include "screenshots.h"
#include "support/core/callscript.h"
#include "support/talk/callmember.h"
#include "testmain.h"
#include "util/textsanitizing.h"

#include "accountscontroller.h"
#include "backend/account.h"
#include "chat_v2/callareadelegate.h"
#include "chat_v2/callareaview.h"
#include "chat_v2/callwidget.h"
#include "chat_v2/conferencecallareaitemwidget.h"
#include "chat_v2/conferencecallareawidget.h"
#include "models/callareamodel.h"
#include "profile/avatarwidget.h"
#include "statuscontroller.h"
#include "talk/callinstance.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "widgets/button.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <climits>
#include <memory>

using NuvvTest::CallMember;
using NuvvTest::CallScript;

namespace {

// The part before the "@" is reused: addGroup makes it the group's name, and groupCall puts it in
// front of the group's JID to form a party's id.
const QString me = QStringLiteral("olga@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString ben = QStringLiteral("ben@talk.zubbapp.example");
const QString carl = QStringLiteral("carl@talk.zubbapp.example");
const QString group = QStringLiteral("g1@conference.talk.zubbapp.example");
const QString otherGroup = QStringLiteral("g2@conference.talk.zubbapp.example");
// Not set up with the other two groups: the routed case registers this one itself.
const QString trip = QStringLiteral("trip@conference.talk.zubbapp.example");
// initTestCase creates the members' accounts with it and CallMember signs in with it, so both have
// to use the same value.
const QString memberPassword = QStringLiteral("member-secret");

// A row as the call area model gives it.
QStandardItem* row(const QString& jid, int state, bool blocked = false)
{
    // The item has no owner yet; the model it is appended to or set in takes it over and deletes
    // it.
    auto* item = new QStandardItem;
    item->setData(jid, CallAreaModel::IdRole);
    // The same group for each row, whatever its JID, so a case whose tile needs a running call
    // scripts it under `group`.
    item->setData(group, CallAreaModel::CallJidRole);
    item->setData(state, CallAreaModel::SessionStateRole);
    item->setData(blocked, CallAreaModel::BlockedRole);
    item->setData(64, CallAreaModel::PictureSizeRole);
    // One flat colour lets the pixel checks tell the avatar from what is painted over or round it.
    // Its HSV value is 192, from the channel C0, and its lightness is 128.
    QPixmap avatar(64, 64);
    avatar.fill(QColor(QStringLiteral("#4080C0")));
    item->setData(avatar, CallAreaModel::AvatarRole);
    return item;
}

// grab() paints the widget into a pixmap even if it was never shown, so a case can ask for the
// colour without opening a window.
QColor centreColour(const ConferenceCallAreaItemWidget& tile)
{
    return tile.avatarWidget()->grab().toImage().pixelColor(tile.avatarWidget()->width() / 2,
                                                           tile.avatarWidget()->height() / 2);
}

// The service's group `jid` of the four of us.
bool addGroup(const QString& folder, const QString& jid)
{
    const QJsonObject group{{"jid", jid}, {"name", jid.section(QLatin1Char('@'), 0, 0)},
                            {"members", QJsonArray{me, anna, ben, carl}}};
    // Named after the JID, so several groups can share one folder without overwriting each other.
    QFile file(folder + QLatin1Char('/') + jid + QStringLiteral(".json"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The world file holds a list of groups, here with a single entry; each call of addGroup loads
    // one more such file.
    file.write(QJsonDocument(QJsonObject{{"groups", QJsonArray{group}}}).toJson());
    // loadWorld opens the file by its name, so what was written has to be flushed to disk first.
    file.close();
    return nuvv::sim::loadWorld(file.fileName());
}

} // namespace

// Qt Test runs initTestCase once and then the cases in the order they are declared, each one once
// for every row of its _data slot. The factory and the simulated service outlive a case, so one
// that changes a name or the media routing puts it back with a scope guard, which also works when
// a failed check returns early.
class TestConferenceCallArea : public QObject
{
    Q_OBJECT

    std::unique_ptr<Factory> m_factory;
    // Declared after the factory and therefore destroyed before it, so the script goes while the
    // application objects still exist.
    CallScript m_script;

    // The two sides of a call: the application's media engine, whose wrappers the widgets listen
    // to, and the engine session under it, whose recorded calls the cases count. Both are usable
    // only once initTestCase has signed in.
    talk::MediaEngine* media() const { return m_factory->talk()->mediaEngine(); }
    nuvv::ITalk* session() const { return m_script.session(); }

    // A group call of the four of us with each other party in `state`; none for CALL_SESSION_NONE.
    nuvv::ICallInstance* groupCall(const QString& jid, bool incoming, nuvv::CALL_SESSION_STATE state)
    {
        // The id comes from the group's JID, so calls in two groups at the same time stay apart,
        // while the same group gets the same id in the next case.
        nuvv::ICallInstance* call = m_script.call(jid + QStringLiteral("-call"), jid, incoming);
        // The application's wrapper appears some time after the engine's call. The null result
        // lets the case's own QVERIFY report a timeout, as QVERIFY can't return from a function
        // with a result.
        if (!QTest::qWaitFor([this, jid] { return media()->callInstance(jid); }, 5000))
            return nullptr;
        // Without parties the call exists but nobody else has a session in it, which is what
        // calling a participant again or an unanswered call needs.
        if (state == nuvv::CALL_SESSION_NONE)
            return call;
        for (const QString& member : {anna, ben, carl})
            CallScript::party(call, member.section(QLatin1Char('@'), 0, 0) + jid, member, state);
        return call;
    }

    // The strip shown at `size` with one connected tile for each of `jids`, the first tile
    // made.
    static void showStrip(CallAreaView& view, QStandardItemModel& model, const QStringList& jids, const QSize& size)
    {
        view.setModel(&model);
        for (const QString& jid : jids)
            model.appendRow(row(jid, nuvv::CALL_SESSION_ACTIVE));
        // Sized before it is shown, so the first layout already has the width and height the case
        // reckons with.
        view.resize(size);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Tiles are made after the rows, in their own time. Only the first is waited for; a case
        // that needs another one has to wait for it itself.
        QTRY_VERIFY(view.indexWidget(model.index(0, 0)));
    }

    // The call widget on its conference page, shown with the call of `jid`.
    static void showInCallWidget(CallWidget& widget, const QString& jid)
    {
        widget.setCurrentIndex(CallWidget::ConferenceCallPage);
        widget.resize(720, 260);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // The call comes last, when the page is chosen and the window is exposed, so the area
        // takes it up while visible and at its test size.
        widget.setCall(jid);
    }

    // Finds the span from the left edge of the leftmost visible button to the right edge of the
    // rightmost and returns its middle; only x counts, y is 0. Buttons from 250 to 290 and from
    // 410 to 450 give 350. With none visible, INT_MAX plus INT_MIN is -1 and the result 0, which
    // no caller takes for the centre.
    QPoint middleBlockCentre(ConferenceCallAreaWidget& area)
    {
        int left = INT_MAX;
        int right = INT_MIN;
        // These have to match the object names letter for letter, spelling included, as findChild
        // gives null for an unknown name. The answer button is left out on purpose: it comes and
        // goes beside the block.
        for (const char* name : {"btnAddParticiapnts", "toggleFullScreenButton", "btnToggleChat", "btnToggleMuteMic",
                                 "btnResumeCall"}) {
            auto* button = area.findChild<Button*>(QLatin1String(name));
            if (!button->isVisible())
                continue;
            // Mapped into the area, since a button's own x is relative to its direct parent and
            // the buttons may sit in different containers.
            left = qMin(left, button->mapTo(&area, QPoint(0, 0)).x());
            right = qMax(right, button->mapTo(&area, QPoint(button->width(), 0)).x());
        }
        return QPoint((left + right) / 2, 0);
    }

private slots:
    void initTestCase()
    {
        // Recording and the time scale are set before the sign-in, so both are in place when the
        // session starts.
        nuvv::sim::recordEngineCalls(true);
        qputenv("ZUBB_TIME_SCALE", "25");
        m_factory = NuvvTest::signedInForCalls(me, m_script);
        // When initTestCase fails Qt Test skips the cases, so they use m_factory without checking
        // it again.
        QVERIFY(m_factory);
        // The service holds the groups too: a call's start there announces them as they are.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Our own account is not among them: it is already signed in above.
        for (const QString& member : {anna, ben, carl})
            nuvv::sim::addAccount(member, memberPassword);
        for (const QString& jid : {group, otherGroup})
            QVERIFY(addGroup(folder.path(), jid));
        // The groups are told twice, to the service by addGroup and to the signed-in client here,
        // so both sides name the same four members.
        m_script.receiveConversation(group, {me, anna, ben, carl});
        m_script.receiveConversation(otherGroup, {me, anna, ben, carl});
        // The client takes in a conversation asynchronously. The 4 counts the three others and us.
        QTRY_COMPARE(m_factory->talk()->conversation(group).participantCount(), 4);
    }

    // Qt Test calls this after each data row too, even a failed one. As groupCall reuses its ids,
    // a case relies on the script starting afresh.
    void cleanup() { m_script.reset(); }

    void aHostileNameShowsAsTyped_data()
    {
        NuvvTest::addHostileTextRows();
    }

    // A participant's chosen name, from the service, is the tile's text; an "&" marks no shortcut.
    void aHostileNameShowsAsTyped()
    {
        QFETCH(QString, text);
        // Static, so it rises across the data rows: the first row names Anna with version 1001 and
        // takes the name back with 1002, and the next row begins at 1003.
        static quint64 version = 1000;
        // Passes the name in where the accounts controller receives account data, so it takes the
        // same way into the display name as one that arrived.
        const auto nameAnna = [this](const QString& name) {
            Backend::Account account(anna);
            account.setFirstName(name);
            m_factory->accountsController()->onRequestedAccountsReceived({{anna, account}}, ++version);
        };
        // Anna's account is shared with the later cases, so the name is emptied again even if a
        // check below returns early.
        const auto unnamed = qScopeGuard([&nameAnna] { nameAnna(QString()); });
        nameAnna(text);
        // Only the beginning is compared, so it doesn't matter whether the display name puts
        // something after the first name.
        QTRY_VERIFY(m_factory->conversationDisplayName(anna).startsWith(text));
        ConferenceCallAreaItemWidget tile;
        QStandardItemModel model;
        model.appendRow(row(anna, nuvv::CALL_SESSION_ACTIVE));
        tile.setModelIndex(model.index(0, 0));
        // The expected text is built from the display name and not from the row's text, so it
        // holds whatever the display name added.
        QCOMPARE(NuvvTest::shownWithoutShortcutMarks(tile.nameButton()->text()),
                 Util::isolatedName(m_factory->conversationDisplayName(anna)));
        // At the tile's size a long name ends in an ellipsis and fits beside the arrow.
        tile.resize(CallAreaDelegate::tileWidth, CallAreaDelegate::tileHeight);
        // Shown before the text is read, because the shortening depends on the final width and
        // font.
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        const Button* button = tile.nameButton();
        const QString shown = button->shownText();
        QVERIFY2(shown == button->text() || shown.endsWith(QChar(0x2026)), qPrintable(shown));
        // The width is measured with the button's own font and in fractions of a pixel, so a name
        // that reaches just into the arrow's zone fails.
        QVERIFY(QFontMetricsF(button->font()).horizontalAdvance(shown) <= button->menuZone().left());
    }

    void aBlockedParticipantIsGreyAndStill()
    {
        // The ringing state stays the same in both halves of this case, so the blocked flag alone
        // makes the difference.
        QVERIFY(groupCall(group, false, nuvv::CALL_SESSION_RINGING_REMOTE));
        ConferenceCallAreaItemWidget tile;
        tile.resize(110, 120);
        QStandardItemModel model;
        model.appendRow(row(anna, nuvv::CALL_SESSION_RINGING_REMOTE, true));
        tile.setModelIndex(model.index(0, 0));
        QVERIFY(!tile.isRippleVisible());
        QVERIFY(tile.badge().isNull());
        const QColor dimmed = centreColour(tile);
        // The unblocked avatar has the value 192, so anything below it means it was darkened. The
        // message prints the colour that was found.
        QVERIFY2(dimmed.value() < QColor(QStringLiteral("#4080C0")).value(), qPrintable(dimmed.name()));

        // setItem deletes the blocked item and puts a new one in its place; the tile is then given
        // the index again, so the case doesn't rest on change signals.
        model.setItem(0, row(anna, nuvv::CALL_SESSION_RINGING_REMOTE, false));
        tile.setModelIndex(model.index(0, 0));
        QVERIFY(tile.isRippleVisible());
        QVERIFY(!tile.badge().isNull());
        // A tile badge is 28 pixels at any scale: 56 device pixels at scale 2.
        const int scale = qMax(1, qEnvironmentVariableIntValue("QT_SCALE_FACTOR"));
        // An unset QT_SCALE_FACTOR reads as 0 and counts as 1 here. This line makes sure the tile
        // really has that scale before the badge's size is compared with it.
        QCOMPARE(tile.devicePixelRatioF(), qreal(scale));
        QCOMPARE(tile.badge().size(), QSize(28, 28) * scale);
        QCOMPARE(tile.badge().devicePixelRatio(), qreal(scale));
    }

    // Carl is offline and was never on his phone.
    void reachability_data()
    {
        // He is offline in both rows. With a subscription that is known and calling him is
        // hopeless; without one his offline status proves nothing, so the tile goes on as for
        // someone being called.
        QTest::addColumn<bool>("subscribed");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("offline, sees the presence") << true << false;
        QTest::newRow("offline, unsubscribed") << false << true;
    }
    void reachability()
    {
        QFETCH(bool, subscribed);
        QFETCH(bool, reachable);
        QVERIFY(groupCall(group, false, nuvv::CALL_SESSION_RINGING_REMOTE));
        QStandardItemModel model;
        model.appendRow(row(carl, nuvv::CALL_SESSION_RINGING_REMOTE));
        ConferenceCallAreaItemWidget tile;
        tile.setModelIndex(model.index(0, 0));
        QPixmap avatar(64, 64);
        avatar.fill(Qt::blue);
        // Checks the ground the case stands on: if Carl were online, the subscribed row would say
        // nothing about offline participants.
        QVERIFY(m_factory->statusController()->status(carl).status().isOffline());
        // Called directly, after the model has set the tile up, because a row has no role here for
        // the subscription.
        tile.setSessionState(nuvv::CALL_SESSION_RINGING_REMOTE, avatar, false, subscribed);
        QCOMPARE(tile.isRippleVisible(), reachable);
        QCOMPARE(tile.badge().isNull(), !reachable);
    }

    void theRippleShowsWhileBeingCalled_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("ripple");
        // Walks the enum by number, so a state added before CALL_SESSION_ENDED gets a row of its
        // own, expected without a ripple. The expected states are numbers too: renumbering the
        // enum changes what this checks.
        for (int state = nuvv::CALL_SESSION_NONE; state <= nuvv::CALL_SESSION_ENDED; ++state)
            QTest::newRow(qPrintable(QString::number(state)))
                << state << (state == 0 || state == 1 || state == 2 || state == 4);
    }
    void theRippleShowsWhileBeingCalled()
    {
        QFETCH(int, state);
        QFETCH(bool, ripple);
        // No call is scripted: the row's state alone has to decide about the ripple.
        QStandardItemModel model;
        model.appendRow(row(anna, state));
        ConferenceCallAreaItemWidget tile;
        tile.setModelIndex(model.index(0, 0));
        QCOMPARE(tile.isRippleVisible(), ripple);
    }

    void theBadgeCallsAgainOrDrops_data()
    {
        // An empty operation stands for a tile without a badge, on which a click may do nothing.
        // That is the incoming call, where we can't drop others.
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("operation");
        QTest::newRow("ended") << false << int(nuvv::CALL_SESSION_ENDED) << "addParticipant";
        QTest::newRow("not in the call") << false << int(nuvv::CALL_SESSION_NONE) << "addParticipant";
        QTest::newRow("connected") << false << int(nuvv::CALL_SESSION_ACTIVE) << "hangupSession";
        QTest::newRow("incoming, connected") << true << int(nuvv::CALL_SESSION_ACTIVE) << QString();
    }
    void theBadgeCallsAgainOrDrops()
    {
        QFETCH(bool, incoming);
        QFETCH(int, state);
        QFETCH(QString, operation);
        // Only a participant without a live session can be called again.
        const bool live = operation != QLatin1String("addParticipant");
        // The incoming row has an empty operation, which is not "addParticipant", so it gets
        // connected parties as well; just the first two rows have a call without parties.
        QVERIFY(groupCall(group, incoming, live ? nuvv::CALL_SESSION_ACTIVE : nuvv::CALL_SESSION_NONE));
        QStandardItemModel model;
        model.appendRow(row(anna, state));
        ConferenceCallAreaItemWidget tile;
        tile.setModelIndex(model.index(0, 0));
        QCOMPARE(tile.badge().isNull(), operation.isEmpty());
        // Setting up the call may have left records of its own; only what the click causes should
        // count.
        nuvv::sim::clearEngineCalls(session());
        // The signal is sent by hand, so the tile needn't be shown, and the row without a badge
        // can be tried as well.
        emit tile.avatarWidget()->overlayClicked();
        const QStringList acted{QStringLiteral("addParticipant"), QStringLiteral("hangupSession")};
        // Both operations are counted in each row, so the wrong one is noticed too: "ended" wants
        // one addParticipant and no hangupSession, the incoming row none of either.
        for (const QString& candidate : acted) {
            const QList<nuvv::sim::EngineCall> calls = nuvv::sim::engineCalls(session(), candidate);
            QCOMPARE(calls.size(), candidate == operation ? 1 : 0);
            if (candidate == operation && operation == QLatin1String("hangupSession"))
                QCOMPARE(calls.first().arguments.last().toInt(), 0);
        }
    }

    // The two rings round the active speaker: a white one 2 pixels wide just outside the avatar.
    void theSpeakerRingsOnlyWhileConnected_data()
    {
        // The first row has both conditions, a connected state and the speaker flag. Each of the
        // others lacks one of them and expects no rings.
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("speaker");
        QTest::addColumn<bool>("rings");
        QTest::newRow("connected speaker") << int(nuvv::CALL_SESSION_ACTIVE) << true << true;
        QTest::newRow("connected, silent") << int(nuvv::CALL_SESSION_ACTIVE) << false << false;
        QTest::newRow("answered, not connected") << int(nuvv::CALL_SESSION_ACCEPTED) << true << false;
        QTest::newRow("held speaker") << int(nuvv::CALL_SESSION_REMOTE_HOLD) << true << false;
    }
    void theSpeakerRingsOnlyWhileConnected()
    {
        QFETCH(int, state);
        QFETCH(bool, speaker);
        QFETCH(bool, rings);
        QStandardItemModel model;
        model.appendRow(row(anna, state));
        ConferenceCallAreaItemWidget tile;
        tile.resize(110, 120);
        tile.setModelIndex(model.index(0, 0));
        tile.setActiveSpeaker(speaker);
        // A ripple is drawn round the avatar too and could pass for a ring in the picture.
        QVERIFY(!tile.isRippleVisible());
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        const QImage picture = tile.grab().toImage();
        // The geometry is in logical pixels and the grabbed image in device pixels, hence the
        // factor further down: the radius 34.5 lies at 69 in a picture of scale 2.
        const QPointF centre = QRectF(tile.avatarWidget()->geometry()).center();
        // The white ring's radius is (64 + 5) / 2; look along the column above the centre.
        int brightest = 0;
        // The avatar ends at 32 and the ring is centred on 34.5, two pixels wide, so it covers
        // about 33.5 to 35.5. Eight samples from 33 to 36.5 leave room for rounding and smoothed
        // edges.
        for (qreal radius = 33; radius <= 36.5; radius += 0.5) {
            const QPointF at = (centre - QPointF(0, radius)) * picture.devicePixelRatioF();
            brightest = qMax(brightest, picture.pixelColor(at.toPoint()).lightness());
        }
        // White has the lightness 255 and the avatar's blue 128, so 200 separates the ring from
        // it. The rows without rings also need a background darker than that.
        QCOMPARE(brightest > 200, rings);
    }

    void oneTileIsCentredAndManyScroll()
    {
        QStandardItemModel model;
        CallAreaView view;
        showStrip(view, model, {anna}, QSize(600, 150));
        // The middle is measured in the view's coordinates, of which 300 is half the width. A tile
        // 110 wide would have to begin at 245, give or take a pixel.
        QWidget* tile = view.indexWidget(model.index(0, 0));
        // The margins leave a pixel of slack.
        QTRY_VERIFY(qAbs(tile->mapTo(&view, QPoint(0, 0)).x() + tile->width() / 2 - 300) <= 1);
        QVERIFY(!view.rightScrollButton()->isVisible());
        QVERIFY(!view.leftScrollButton()->isVisible());

        // Nine more make ten, too many for 600 pixels. They arrive while the view is shown, so it
        // has to bring up the button on its own.
        for (int i = 0; i < 9; ++i)
            model.appendRow(row(QStringLiteral("p%1@talk.zubbapp.example").arg(i), nuvv::CALL_SESSION_ACTIVE));
        QTRY_VERIFY(view.rightScrollButton()->isVisible());
        // The strip still stands at its start, so there is nothing to go back to on the left.
        QVERIFY(!view.leftScrollButton()->isVisible());
        view.rightScrollButton()->click();
        view.rightScrollButton()->click();
        view.rightScrollButton()->click();
        QTRY_VERIFY(view.leftScrollButton()->isVisible());
    }

    // Room for two rows keeps two rows: a lone tile sits at the top of that block, centred
    // sideways.
    void aLoneTileTopsATwoRowBlock()
    {
        QStandardItemModel model;
        CallAreaView view;
        // Twice the height of the case above at the same width, which makes the room for the
        // second row.
        showStrip(view, model, {anna}, QSize(600, 300));
        QWidget* tile = view.indexWidget(model.index(0, 0));
        // Two 120-pixel rows in 300 leave 30 above the block, less the pixel of slack.
        QTRY_VERIFY(qAbs(tile->mapTo(&view, QPoint(0, 0)).y() - 29) <= 1);
        // Needs no waiting: the layout has settled once the check on y has passed.
        QVERIFY(qAbs(tile->mapTo(&view, QPoint(0, 0)).x() + tile->width() / 2 - 300) <= 1);
    }

    // The menu points at its tile while the tile shows, at nothing once it scrolled away.
    void aMenuRequestFromAHiddenTileHasNoPlace()
    {
        QStringList jids;
        for (int i = 0; i < 10; ++i)
            jids << QStringLiteral("p%1@talk.zubbapp.example").arg(i);
        QStandardItemModel model;
        CallAreaView view;
        showStrip(view, model, jids, QSize(600, 150));
        QTRY_VERIFY(view.rightScrollButton()->isVisible());
        auto* first = qobject_cast<ConferenceCallAreaItemWidget*>(view.indexWidget(model.index(0, 0)));
        QVERIFY(first);
        // The signal's second argument is the participant's JID and its third the place for the
        // menu.
        QSignalSpy menu(&view, &CallAreaView::showParticipantsMenu);
        // The tile sends an empty rectangle, so a valid one in the view's signal must have been
        // worked out by the view.
        emit first->nameButton()->menuClicked(QRect());
        QCOMPARE(menu.count(), 1);
        QCOMPARE(menu.last().at(1).toString(), QStringLiteral("p0@talk.zubbapp.example"));
        QVERIFY(menu.last().at(2).toRect().isValid());

        // Clicks on until the button hides at the end of the strip, where the first of the ten
        // tiles is out of sight. Its widget is still used afterwards, so scrolling must not delete
        // it.
        while (view.rightScrollButton()->isVisible())
            view.rightScrollButton()->click();
        // The request is still passed on, which makes the count 2; only its place is invalid.
        emit first->nameButton()->menuClicked(QRect());
        QCOMPARE(menu.count(), 2);
        QVERIFY(!menu.last().at(2).toRect().isValid());
    }

    void theMiddleButtonsStayCentred()
    {
        // Incoming and without any party, so the call stays unanswered and the answer button is
        // there at first.
        nuvv::ICallInstance* call = groupCall(group, true, nuvv::CALL_SESSION_NONE);
        QVERIFY(call);
        ConferenceCallAreaWidget area;
        area.resize(700, 200);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        area.setCall(group);
        auto* answer = area.findChild<Button*>(QStringLiteral("btnAnswerWithAudio"));
        auto* duration = area.findChild<QLabel*>(QStringLiteral("labelCallDuration"));
        QVERIFY(answer->isVisible());
        QCOMPARE(duration->text(), QStringLiteral("Calling..."));
        // The area is 700 wide, so the middle is 350. The visible answer button must not push the
        // block aside.
        QTRY_VERIFY(qAbs(middleBlockCentre(area).x() - 350) <= 1);
        answer->click();
        const QList<nuvv::sim::EngineCall> accepted = nuvv::sim::engineCalls(session(), QStringLiteral("accept"));
        QCOMPARE(accepted.size(), 1);
        QCOMPARE(accepted.first().arguments.last().toBool(), false);

        talk::CallInstance* wrapper = media()->callInstance(group);
        // In milliseconds: one hour and 61 seconds, shown as 01:01:01. The signal stands in for
        // time passing, and the new label text must not move the block.
        emit wrapper->callDurationChanged(3600000 + 61000);
        QCOMPARE(duration->text(), QStringLiteral("01:01:01"));
        QTRY_VERIFY(qAbs(middleBlockCentre(area).x() - 350) <= 1);

        // The parties answer: the answer button goes, the block stays.
        for (const QString& member : {anna, ben, carl})
            CallScript::party(call, member.section(QLatin1Char('@'), 0, 0), member, nuvv::CALL_SESSION_ACTIVE);
        // The wrapper follows the engine's parties with a delay and the area follows the wrapper,
        // so the two are waited for in that order.
        QTRY_VERIFY(wrapper->isInProgress());
        QTRY_VERIFY(!answer->isVisible());
        // Sent once more so that the block is measured beside the same long duration, now with the
        // answer button gone.
        emit wrapper->callDurationChanged(3600000 + 61000);
        QTRY_VERIFY(qAbs(middleBlockCentre(area).x() - 350) <= 1);
    }

    // The same JID again keeps one set of connections; a change from outside is no click.
    void theButtonsReactOnce()
    {
        QVERIFY(groupCall(group, false, nuvv::CALL_SESSION_ACTIVE));
        ConferenceCallAreaWidget area;
        area.show();
        area.setCall(group);
        area.setCall(group);
        auto* microphone = area.findChild<Button*>(QStringLiteral("btnToggleMuteMic"));
        // The button is enabled only after a while; a click on a disabled button does nothing, and
        // the count below would be 0.
        QTRY_VERIFY(microphone->isEnabled());
        QVERIFY(!microphone->isChecked());
        nuvv::sim::clearEngineCalls(session());
        microphone->click();
        const QList<nuvv::sim::EngineCall> muted = nuvv::sim::engineCalls(session(), QStringLiteral("setMuted"));
        // Setting the call twice with doubled connections would give two calls here.
        QCOMPARE(muted.size(), 1);
        QCOMPARE(muted.first().arguments.last().toBool(), true);
        // Made after the click, so it counts only the change that follows from the engine's side.
        QSignalSpy toggled(microphone, &Button::toggled);
        // The button is checked from the click, so word of being unmuted has to uncheck it, with a
        // single toggled.
        emit media()->callInstance(group)->mutedChanged(false);
        QVERIFY(!microphone->isChecked());
        QCOMPARE(toggled.count(), 1);

        QSignalSpy fullScreen(&area, &AbstractCallAreaWidget::toggleFullScreen);
        // Setting the state from code does send toggleFullScreen, exactly once, and both the
        // button and the area have to follow it.
        area.setFullScreenState(true);
        QCOMPARE(fullScreen.count(), 1);
        QVERIFY(area.findChild<Button*>(QStringLiteral("toggleFullScreenButton"))->isChecked());
        QVERIFY(area.isCallAreaExpanded());
    }

    void aSwitchLeavesTheOldCallBehind()
    {
        QVERIFY(groupCall(group, false, nuvv::CALL_SESSION_ACTIVE));
        QVERIFY(groupCall(otherGroup, false, nuvv::CALL_SESSION_ACTIVE));
        ConferenceCallAreaWidget area;
        area.show();
        area.setCall(group);
        area.setCall(otherGroup);
        QCOMPARE(area.conversationJid(), otherGroup);
        auto* microphone = area.findChild<Button*>(QStringLiteral("btnToggleMuteMic"));
        // Whichever way the button stands, the old call then reports the opposite, so a connection
        // left behind would show as a change.
        const bool before = microphone->isChecked();
        emit media()->callInstance(group)->mutedChanged(!before);
        QCOMPARE(microphone->isChecked(), before);
        nuvv::sim::clearEngineCalls(session());
        area.findChild<Button*>(QStringLiteral("btnEndCall"))->click();
        QCOMPARE(nuvv::sim::engineCalls(session(), QStringLiteral("hangup")).size(), 1);
        // The record counts one hangup without naming the call; that the first group's call is
        // still there shows it was not the one ended.
        QVERIFY(media()->callInstance(group));
    }

    // The engine repeats itself at times: a second callDestroyed finds the area empty.
    void aDestroyedCallLeavesTheArea()
    {
        QVERIFY(groupCall(group, false, nuvv::CALL_SESSION_ACTIVE));
        ConferenceCallAreaWidget area;
        area.show();
        area.setCall(group);
        talk::CallInstance* call = media()->callInstance(group);
        // Only the signal is sent and the engine's call lives on, which is why the same wrapper
        // can send it again.
        emit call->callDestroyed(group, call->id());
        emit call->callDestroyed(group, call->id());
        QVERIFY(area.conversationJid().isEmpty());
        // The buttons may be disabled or simply find no call; either way nothing may reach the
        // engine.
        nuvv::sim::clearEngineCalls(session());
        area.findChild<Button*>(QStringLiteral("btnEndCall"))->click();
        area.findChild<Button*>(QStringLiteral("btnToggleMuteMic"))->click();
        QVERIFY(nuvv::sim::engineCalls(session(), QStringLiteral("hangup")).isEmpty());
        QVERIFY(nuvv::sim::engineCalls(session(), QStringLiteral("setMuted")).isEmpty());
    }

    // A call that outlives the widget showing it reaches nothing of the widget.
    void deletingTheWidgetMidCall()
    {
        QVERIFY(groupCall(group, false, nuvv::CALL_SESSION_ACTIVE));
        // Held by a pointer so that the widget can be destroyed in the middle of the case, with
        // the call still running.
        auto widget = std::make_unique<CallWidget>();
        showInCallWidget(*widget, group);
        CallAreaView* view = widget->conferenceCallArea()->view();
        // Waits for the three other parties, so the model and its connections to the call are in
        // place before the widget goes.
        QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 3);
        widget.reset();
        talk::CallInstance* call = media()->callInstance(group);
        QVERIFY(call);
        // From here the signals a call widget listens to are sent one after the other; a
        // connection that survived the widget would run into freed memory.
        emit call->mutedChanged(true);
        emit call->callDurationChanged(61000);
        emit call->sessionStateChanged(anna, nuvv::CALL_SESSION_REMOTE_HOLD);
        emit call->stateChanged();
        emit call->callDestroyed(group, call->id());
        // Lets queued signals and deferred deletions run, which would otherwise reach a dead
        // receiver after the case has ended.
        QTest::qWait(50);
        // Deleting the widget must not hang up, and callDestroyed was only sent as a signal.
        QVERIFY(media()->callInstance(group));
    }

    void aFourPartyCallInTheCallWidget()
    {
        nuvv::ICallInstance* call = groupCall(group, false, nuvv::CALL_SESSION_ACTIVE);
        QVERIFY(call);
        CallWidget widget;
        showInCallWidget(widget, group);
        QCOMPARE(widget.conversationJid(), group);
        CallAreaView* view = widget.conferenceCallArea()->view();
        // The view shows the part of its model under its root index, so rows are counted and
        // looked up there. We have no tile of our own, hence 3.
        QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 3);
        QTRY_VERIFY(view->indexWidget(view->model()->index(2, 0, view->rootIndex())));
        // Gives the tiles time to be painted in their final places before the picture is taken.
        QTest::qWait(200);
        QVERIFY(!NuvvTest::saveScreenshot(&widget, QStringLiteral("conference-call-area")).isEmpty());
        // Clearing takes the call out of the widget; ending the call itself is left to cleanup.
        widget.clear();
        QVERIFY(widget.conversationJid().isEmpty());
    }

    // Anna calls the group through the service; ben and carl answer on their sessions, then
    // we do: the four of us talk.
    void aRoutedFourPartyCall()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        CallMember caller(anna, memberPassword);
        CallMember second(ben, memberPassword);
        CallMember third(carl, memberPassword);
        // Each member has a session of its own, so the case can act for them without touching
        // ours.
        QVERIFY(caller.signedIn && second.signedIn && third.signedIn);
        QVERIFY(addGroup(folder.path(), trip));
        m_script.receiveConversation(trip, {me, anna, ben, carl});
        nuvv::sim::setPeerMediaRouting(true);
        // Routing is switched for the whole simulation, so it has to go off again on an early
        // return too.
        const auto routingOff = qScopeGuard([] { nuvv::sim::setPeerMediaRouting(false); });

        nuvv::sim::List participants;
        // release() hands the JID over to the new participant, while the group's JID is only lent
        // with get(). Ben alone is listed, yet Carl and we are expected to ring as well, as the
        // call goes to the group.
        participants.append(new nuvv::sim::Participant(nuvv::sim::jid(ben).release()));
        QVERIFY(caller.account.talk()->mediaEngine()->placeConferenceCall(&participants,
                                                                          nuvv::sim::jid(trip).get(), 0));
        QTRY_VERIFY_WITH_TIMEOUT(media()->callInstance(trip), 5000);
        // A member's call is empty until the invitation has reached his session.
        QTRY_VERIFY(second.call && third.call);
        QVERIFY(second.call->accept(false));
        QVERIFY(third.call->accept(false));

        CallWidget widget;
        showInCallWidget(widget, trip);
        ConferenceCallAreaWidget* area = widget.conferenceCallArea();
        // The group's call waits here for an answer: the area offers it.
        talk::CallInstance* call = media()->callInstance(trip);
        QVERIFY(call->isIncoming());
        QVERIFY(call->isInitiating());
        Button* answer = area->findChild<Button*>(QStringLiteral("btnAnswerWithAudio"));
        QVERIFY(answer->isVisible());
        answer->click();
        QTRY_VERIFY_WITH_TIMEOUT(call->isInProgress(), 5000);
        CallAreaView* view = area->view();
        QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 3);
        QStringList joined;
        const auto everyoneTalks = [&] {
            // The check is repeated until it holds, so the list has to start empty each time or
            // JIDs would pile up.
            joined.clear();
            for (int i = 0; i < 3; ++i) {
                const QModelIndex index = view->model()->index(i, 0, view->rootIndex());
                if (index.data(CallAreaModel::SessionStateRole).toInt() == nuvv::CALL_SESSION_ACTIVE)
                    joined << index.data(CallAreaModel::IdRole).toString();
            }
            // The order of the rows is not part of the check; sorted, the list can be compared
            // with Anna, Ben, Carl.
            joined.sort();
            return joined.size() == 3;
        };
        QTRY_VERIFY_WITH_TIMEOUT(everyoneTalks(), 5000);
        // The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE(joined, (QStringList{anna, ben, carl}));
        QTRY_VERIFY(view->indexWidget(view->model()->index(2, 0, view->rootIndex())));
        QTest::qWait(200);
        QVERIFY(!NuvvTest::saveScreenshot(&widget, QStringLiteral("conference-call-area-routed")).isEmpty());

        // Anna hangs up: the others talk on without her.
        caller.call->hangup(0);
        // False both when Anna's row is gone and when it shows another state, so either way of
        // leaving passes.
        const auto annaTalks = [&] {
            for (int i = 0; i < view->model()->rowCount(view->rootIndex()); ++i) {
                const QModelIndex index = view->model()->index(i, 0, view->rootIndex());
                if (index.data(CallAreaModel::IdRole).toString() == anna)
                    return index.data(CallAreaModel::SessionStateRole).toInt() == nuvv::CALL_SESSION_ACTIVE;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!annaTalks(), 5000);
        // Ben, Carl and we are still three, so the call has to go on here and in their sessions.
        QVERIFY(media()->callInstance(trip) && media()->callInstance(trip)->isInProgress());
        QVERIFY(second.call && third.call);
        // With one left the call ends for him too.
        second.call->hangup(0);
        third.call->hangup(0);
        QTRY_VERIFY_WITH_TIMEOUT(!media()->callInstance(trip), 5000);
        widget.clear();
    }

    // My other device answers the group's call while this one rings. Joining here then joins
    // nothing and says where the call is; once the other device left, joining here takes
    // part, and this device's row of the call reads my time in it, no longer an answer
    // elsewhere. The group keeps one item of the call.
    void joiningWhileAnotherDeviceOfMineIsInTheCall()
    {
        const QString reunion = QStringLiteral("reunion@conference.talk.zubbapp.example");
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        CallMember caller(anna, memberPassword);
        CallMember second(ben, memberPassword);
        // A second session of the account that m_factory is signed in with, so the service sees
        // two devices of one user.
        CallMember myOtherDevice(me, QStringLiteral("secret"));
        QVERIFY(caller.signedIn && second.signedIn && myOtherDevice.signedIn);
        QVERIFY(addGroup(folder.path(), reunion));
        m_script.receiveConversation(reunion, {me, anna, ben, carl});
        nuvv::sim::setPeerMediaRouting(true);
        const auto routingOff = qScopeGuard([] { nuvv::sim::setPeerMediaRouting(false); });
        talk::Talk* talk = m_factory->talk();
        // Reads the conversation's latest activity anew on each call, because the event changes
        // while the case runs.
        const auto shownCall = [talk, reunion] { return EventStorage::CallEvent(talk->conversation(reunion).lastActivity()); };

        nuvv::sim::List participants;
        participants.append(new nuvv::sim::Participant(nuvv::sim::jid(ben).release()));
        QVERIFY(caller.account.talk()->mediaEngine()->placeConferenceCall(&participants,
                                                                          nuvv::sim::jid(reunion).get(), 0));
        QTRY_VERIFY_WITH_TIMEOUT(media()->callInstance(reunion), 5000);
        QTRY_VERIFY(second.call && myOtherDevice.call);
        QVERIFY(second.call->accept(false));
        QVERIFY(myOtherDevice.call->accept(false));
        // The answer on the other device ends the ringing here; the event then says so, yet the
        // group's call stays listed as active and can be joined.
        QTRY_VERIFY_WITH_TIMEOUT(!media()->callInstance(reunion), 5000);
        QTRY_VERIFY(shownCall().wasCallRemotelyAnswered());
        QTRY_VERIFY(media()->activeGroupChatCalls().contains(reunion));

        QSignalSpy elsewhere(media(), &talk::MediaEngine::callRunsOnAnotherDevice);
        // True although nothing gets joined: placing the call succeeds, and that it runs elsewhere
        // is learned later, through the signal.
        QVERIFY(media()->placeCall(reunion, false));
        QTRY_COMPARE_WITH_TIMEOUT(elsewhere.count(), 1, 5000);
        QCOMPARE(elsewhere.first().first().toString(), reunion);
        QTRY_VERIFY(!media()->callInstance(reunion));
        // The failed attempt must neither throw the other device out nor change what the event
        // says.
        QVERIFY(myOtherDevice.call);
        QVERIFY(shownCall().wasCallRemotelyAnswered());

        myOtherDevice.call->hangup(0);
        // Waits until the other device is really out, or the next attempt would be turned away
        // like the first.
        QTRY_VERIFY(!myOtherDevice.call);
        QVERIFY(media()->placeCall(reunion, false));
        QTRY_VERIFY_WITH_TIMEOUT(media()->callInstance(reunion) && media()->callInstance(reunion)->isInProgress(), 5000);
        // Stays in the call for a moment, so that the duration checked below can be more than 0.
        QTest::qWait(100);
        media()->callInstance(reunion)->endCall();
        QTRY_VERIFY_WITH_TIMEOUT(!media()->callInstance(reunion), 5000);
        QTRY_VERIFY(!shownCall().wasCallRemotelyAnswered());
        QVERIFY(shownCall().wasCallInProgress());
        QVERIFY(shownCall().duration() > 0);
        // Still the one from the first attempt: the second found no other device in the call.
        QCOMPARE(elsewhere.count(), 1);
        int callItems = 0;
        // Read from the other device's session, which shares our account. Anna's call and our two
        // attempts to join have to leave a single call item together.
        for (const QVariant& item : myOtherDevice.account.history(reunion))
            callItems += item.toMap().value(QStringLiteral("type")).toInt() == nuvv::ITEM_CALL ? 1 : 0;
        QCOMPARE(callItems, 1);
        // With Ben gone Anna is alone and her call ends; waiting for that leaves no call running
        // when the members go out of scope.
        second.call->hangup(0);
        QTRY_VERIFY(!caller.call);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated moc
// code has to be included at the end.
NUVV_TEST_MAIN(TestConferenceCallArea)
#include "tst_conferencecallarea.moc"
