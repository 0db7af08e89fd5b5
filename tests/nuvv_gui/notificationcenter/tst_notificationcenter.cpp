/*
 * Checks which events the notification center turns into pop-up rows and which alerts it sounds.
 * Each test gets its own center, built over one signed-in factory that the whole run shares, with
 * a player that records alerts in place of real audio. A test calls one of the center's
 * notification methods and reads the outcome in two places: rows(), a snapshot of the pop-up
 * list's model, and the player's record. The settings live in the shared factory, so init() puts
 * them back before each test.
 */
#include "testmain.h"

#include "signedin.h"
#include "support/talk/engineaccount.h"

#include "activity_v2/notificationsview.h"
#include "activity_v2/notificationswidget.h"
#include "mainwindow/notificationcenter.h"

#include "accountscontroller.h"
#include "alertsound.h"
#include "audio/audioplayer.h"
#include "backend/account.h"
#include "settings/settings.h"
#include "storage/cloudfileevent.h"
#include "storage/filetransferevent.h"
#include "storage/messageevent.h"
#include "storage/sharedcontactevent.h"
#include "storage/stickerevent.h"
#include "storage/systemmessageevent.h"
#include "talk/conversation.h"
#include "talk/device.h"
#include "talk/subscription.h"
#include "talk/talk.h"
#include "util/textsanitizing.h"

#include <QSignalSpy>

#include <functional>

namespace {

const QString ann = QStringLiteral("ann@talk.zubbapp.example");
const QString bert = QStringLiteral("bert@talk.zubbapp.example");

// Records the alerts instead of playing them.
class RecordingPlayer : public AudioPlayer
{
public:
    RecordingPlayer()
        : AudioPlayer(nullptr)
    {
    }
    // Notes the alert, and how many rows were listed at that very moment; this lets a test prove
    // that the sound comes before the row.
    void playAlert(AlertSound::Type type) override
    {
        played.append(type);
        // The function is empty until init() sets it, and calling an empty std::function throws.
        if (rowsNow)
            rowsWhenPlayed.append(rowsNow());
    }
    QList<AlertSound::Type> played;
    // How many rows the pop-up list held as each alert sounded.
    std::function<int()> rowsNow;
    // Runs parallel to played: the entry at an index belongs to the alert at the same index.
    QList<int> rowsWhenPlayed;
};

// A plain copy of what the model says about one pop-up row. rows() fills it by position, so the
// order of the fields must match the order of the roles there.
struct Row
{
    QString id;
    QString conversationJid;
    QString title;
    QString subtitle;
    QString text;
    int type = 0;
    bool hasPicture = false;
};

// The author's id doubles as the conversation's id, which makes this a one-to-one message. Group
// tests overwrite the conversation afterwards.
EventStorage::MessageEvent message(const QString& author, const QString& body)
{
    // Counts on across tests, giving msg-1, msg-2 and so on, so that no two messages share an id.
    static int made = 0;
    EventStorage::MessageEvent event;
    event.setId(QStringLiteral("msg-%1").arg(++made));
    event.setConversationId(author);
    event.setAuthorId(author);
    event.setBody(body);
    return event;
}

// The last event and the unread count are what these tests vary. One unread is the default because
// a count of 0 means read, which raises nothing and removes an existing row.
talk::Conversation conversationWith(const QString& jid, const EventStorage::Event& last, uint unread = 1)
{
    talk::Conversation conversation(jid);
    conversation.setLastActivity(last);
    conversation.setUnreadCount(unread);
    return conversation;
}

} // namespace

class TestNotificationCenter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Signed in: the notification settings are the user's, the ids the own name.
        m_factory = NuvvTest::signedInFactory(QStringLiteral("nora@talk.zubbapp.example"));
        // If this fails, Qt Test runs none of the test functions, so they can use the factory
        // without checking it.
        QVERIFY(m_factory);
    }

    void init()
    {
        // The player comes first because the center is handed a bare pointer to it.
        m_player = std::make_unique<RecordingPlayer>();
        m_center = std::make_unique<NotificationCenter>(m_factory->accountsController(), m_factory->settings(),
                                                        m_player.get());
        // Reads the list through the current center, so it may be called only while that center
        // exists.
        m_player->rowsNow = [this] { return int(rows().size()); };
        // Switches on each notification bit except the one with value 2, the bit for the user's
        // own files, which messagesThatNeverNotify() expects to stay quiet.
        m_factory->settings()->setNotifications(~Q_UINT64_C(0) & ~Q_UINT64_C(2));
        m_factory->settings()->setMuteAllSounds(false);
        // With 0 the earnings and network texts leave out their "In the last ..." opening.
        m_factory->settings()->setEarningsNotificationInterval(0);
    }

    void cleanup()
    {
        // The center holds a pointer to the player, so it has to go first.
        m_center.reset();
        m_player.reset();
    }

    void cleanupTestCase() { m_factory.reset(); }

    // An author set on the event makes it somebody else's. The last three rows set none and count
    // as the user's own, which changes the type of files but not that of everything.
    void typesOfChatEvents_data()
    {
        QTest::addColumn<EventStorage::Event>("event");
        QTest::addColumn<int>("type");
        QTest::newRow("message") << EventStorage::Event(message(ann, QStringLiteral("hi"))) << 1;
        EventStorage::SharedContactEvent card;
        card.setAuthorId(ann);
        QTest::newRow("shared contact") << EventStorage::Event(card) << 9;
        EventStorage::FileTransferEvent file;
        file.setAuthorId(ann);
        QTest::newRow("file") << EventStorage::Event(file) << 3;
        EventStorage::CloudFileEvent cloud;
        cloud.setAuthorId(ann);
        // The MIME type decides: an image counts as a file, type 3, while the voice message type
        // below gives 14.
        cloud.setMimeType(QStringLiteral("image/png"));
        QTest::newRow("cloud file") << EventStorage::Event(cloud) << 3;
        EventStorage::CloudFileEvent voice;
        voice.setAuthorId(ann);
        voice.setMimeType(EventStorage::CloudFileEvent::voiceMessageMimeType());
        QTest::newRow("voice message") << EventStorage::Event(voice) << 14;
        EventStorage::StickerEvent sticker;
        sticker.setAuthorId(ann);
        QTest::newRow("sticker") << EventStorage::Event(sticker) << 12;
        EventStorage::StickerEvent gif;
        gif.setAuthorId(ann);
        // Stickers and GIFs are the same class of event; only this field separates type 13 from
        // 12.
        gif.setStickerType(EventStorage::StickerEvent::Gif);
        QTest::newRow("gif") << EventStorage::Event(gif) << 13;
        EventStorage::SystemMessageEvent system;
        system.setAuthorId(ann);
        QTest::newRow("other") << EventStorage::Event(system) << 15;
        // Made without an engine item, these are the signed-in user's own.
        QTest::newRow("own cloud file") << EventStorage::Event(EventStorage::CloudFileEvent()) << 2;
        QTest::newRow("own file") << EventStorage::Event(EventStorage::FileTransferEvent()) << 2;
        // Type 2 is for files alone. The user's own sticker falls back to 15, as the system
        // message does.
        QTest::newRow("own sticker") << EventStorage::Event(EventStorage::StickerEvent()) << 15;
    }

    void typesOfChatEvents()
    {
        QFETCH(EventStorage::Event, event);
        QFETCH(int, type);
        QCOMPARE(NotificationCenter::notificationTypeOf(event), type);
    }

    void creditAdded_data()
    {
        QTest::addColumn<double>("delta");
        QTest::addColumn<QString>("text");
        // Greater than zero, but it would read as 0.00 with two decimals, so it must be treated as
        // nothing added.
        QTest::newRow("tiny") << 0.0000000001 << QString();
        QTest::newRow("zero") << 0.0 << QString();
        QTest::newRow("negative") << -1.5 << QString();
        QTest::newRow("one and a half") << 1.5 << QStringLiteral("1.50 $ has been added to your credit");
    }

    void creditAdded()
    {
        QFETCH(double, delta);
        QFETCH(QString, text);
        m_center->balanceChangedNotification(delta);
        QCOMPARE(rows().size(), text.isEmpty() ? 0 : 1);
        QCOMPARE(m_player->played.size(), text.isEmpty() ? 0 : 1);
        // Nothing was shown in these cases, and first() must not be called on an empty list.
        if (text.isEmpty())
            return;
        const Row row = rows().first();
        QCOMPARE(row.text, text);
        QCOMPARE(row.type, 4);
        // Credit belongs to no chat, so the conversation stays empty.
        QVERIFY(row.conversationJid.isEmpty());
        QVERIFY(row.hasPicture);
        QCOMPARE(m_player->played.first(), AlertSound::CreditAdded);
    }

    void creditBitOffShowsNothing()
    {
        // Clears only the bit with value 8, which governs the credit notice. Both the row and its
        // sound must then stay away.
        m_factory->settings()->setNotifications(m_factory->settings()->notifications() & ~Q_UINT64_C(8));
        m_center->balanceChangedNotification(3.0);
        QVERIFY(rows().isEmpty());
        QVERIFY(m_player->played.isEmpty());
    }

    void earningsByInterval_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<double>("earned");
        QTest::addColumn<QString>("text");
        // From 60 minutes on, the text counts whole hours and drops the rest: 90 minutes become 1
        // hour, while 59 stay minutes.
        QTest::newRow("90 minutes") << 90 << 0.5 << QStringLiteral("In the last 1 hour(s) you have earned 0.5000 ZubbCoins!");
        QTest::newRow("59 minutes") << 59 << 0.5 << QStringLiteral("In the last 59 minute(s) you have earned 0.5000 ZubbCoins!");
        QTest::newRow("no interval") << 0 << 2.25 << QStringLiteral("You have earned 2.2500 ZubbCoins!");
        QTest::newRow("negative") << 60 << -0.5 << QString();
        // Would show as 0.0000 with the four decimals used here, so nothing is announced.
        QTest::newRow("tiny") << 60 << 1e-13 << QString();
    }

    void earningsByInterval()
    {
        QFETCH(int, minutes);
        QFETCH(double, earned);
        QFETCH(QString, text);
        m_factory->settings()->setEarningsNotificationInterval(minutes);
        // The notification mask does not concern earnings.
        m_factory->settings()->setNotifications(0);
        // With the mask at 0, both the row and its sound must still come for the positive amounts.
        m_center->earningsNotification(earned);
        QCOMPARE(rows().size(), text.isEmpty() ? 0 : 1);
        if (!text.isEmpty()) {
            QCOMPARE(rows().first().text, text);
            QCOMPARE(rows().first().type, 6);
            QCOMPARE(m_player->played, QList<AlertSound::Type>{AlertSound::EarningsReceived});
        }
    }

    void networkByInterval_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("members");
        QTest::addColumn<QString>("text");
        QTest::newRow("no growth") << 0 << 0 << QString();
        QTest::newRow("negative") << 0 << -3 << QString();
        QTest::newRow("no interval") << 0 << 3 << QStringLiteral("3 member(s) were added to your network");
        QTest::newRow("minutes") << 30 << 2 << QStringLiteral("In the last 30 minute(s) 2 member(s) were added to your network");
        // 150 minutes are two and a half hours, written as 2.
        QTest::newRow("hours") << 150 << 1 << QStringLiteral("In the last 2 hour(s) 1 member(s) were added to your network");
    }

    void networkByInterval()
    {
        QFETCH(int, minutes);
        QFETCH(int, members);
        QFETCH(QString, text);
        // The interval set for earnings also shapes the network text.
        m_factory->settings()->setEarningsNotificationInterval(minutes);
        m_center->networkNotification(members);
        QCOMPARE(rows().size(), text.isEmpty() ? 0 : 1);
        QCOMPARE(m_player->played.size(), text.isEmpty() ? 0 : 1);
        if (!text.isEmpty())
            QCOMPARE(rows().first().text, text);
    }

    // Account notifications share the empty conversation, so each replaces the last.
    void accountNotificationsReplaceEachOther()
    {
        m_center->balanceChangedNotification(2.0);
        m_center->networkNotification(4);
        QCOMPARE(rows().size(), 1);
        // Type 7 is the network notice; the credit notice of type 4 that came before it is gone.
        QCOMPARE(rows().first().type, 7);
    }

    void newDevices_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("picture");
        QTest::newRow("microphone") << 0 << QStringLiteral("Microphone") << true;
        QTest::newRow("webcam") << 2 << QStringLiteral("Webcam") << true;
        // A kind without a name of its own falls back to a general label and gets no picture.
        QTest::newRow("unknown kind") << 7 << QStringLiteral("Device") << false;
    }

    void newDevices()
    {
        QFETCH(int, kind);
        QFETCH(QString, label);
        QFETCH(bool, picture);
        const talk::Device known(QStringLiteral("known"), QStringLiteral("Built-in"), kind);
        // Saved devices count as known and must not be announced. For kind 7 nothing is saved,
        // which is why the last check below is skipped for it.
        if (kind <= 2)
            m_factory->settings()->saveRecentDeviceList({known});
        const talk::Device first(QStringLiteral("usb-1"), QStringLiteral("USB One"), kind);
        const talk::Device second(QStringLiteral("usb-2"), QStringLiteral("USB Two"), kind);

        m_center->deviceListChangedNotification({known, first, second}, first);
        // New devices show a row but never sound here.
        QCOMPARE(m_player->played.size(), 0);
        // Two items went to the list; the second replaced the first.
        QCOMPARE(rows().size(), 1);
        const Row row = rows().first();
        // The list passed in ends with this device, so its item is the one left standing.
        QCOMPARE(row.text, QStringLiteral("USB Two (%1)").arg(label));
        QCOMPARE(rows().first().type, 8);
        QCOMPARE(row.hasPicture, picture);

        // Empties the list, so that the next check speaks only of the second call.
        m_center->removeNotifications();
        if (kind <= 2) {
            m_center->deviceListChangedNotification({known}, known);
            QVERIFY(rows().isEmpty());
        }
    }

    void contactRequest()
    {
        // The second argument decides: 2 is no request and shows nothing, while 1 is one.
        m_center->onlineSubscriptionNotification(talk::Subscription(ann, 2, QStringLiteral("not a request")));
        QVERIFY(rows().isEmpty());
        m_center->onlineSubscriptionNotification(talk::Subscription(ann, 1, QStringLiteral("Add me, please")));
        QCOMPARE(rows().size(), 1);
        QCOMPARE(rows().first().conversationJid, ann);
        // A request has no message id, so the row takes the sender's address for both its id and
        // its conversation.
        QCOMPARE(rows().first().id, ann);
        QCOMPARE(rows().first().text, QStringLiteral("Add me, please"));
        QCOMPARE(rows().first().type, 5);
        QVERIFY(rows().first().hasPicture);
        QCOMPARE(m_player->played, QList<AlertSound::Type>{AlertSound::FriendRequestReceived});
    }

    void messagesThatNeverNotify_data()
    {
        QTest::addColumn<EventStorage::Event>("last");
        QTest::addColumn<uint>("unread");
        // The message is fit to notify; only the unread count of 0 holds it back.
        QTest::newRow("read") << EventStorage::Event(message(ann, QStringLiteral("hi"))) << 0u;
        EventStorage::MessageEvent edited = message(ann, QStringLiteral("fixed"));
        // A change to an old message arrives as the conversation's last event with an unread count
        // of 1, so the modified flag has to be what silences it.
        edited.setWasModified(true);
        QTest::newRow("edited") << EventStorage::Event(edited) << 1u;
        // An empty body with the modified flag set stands for a message that was taken back.
        EventStorage::MessageEvent removed = message(ann, QString());
        removed.setWasModified(true);
        QTest::newRow("removed") << EventStorage::Event(removed) << 1u;
        EventStorage::SystemMessageEvent system;
        system.setAuthorId(ann);
        QTest::newRow("system event") << EventStorage::Event(system) << 1u;
        // With the default mask, the user's own files stay quiet.
        QTest::newRow("own file") << EventStorage::Event(EventStorage::CloudFileEvent()) << 1u;
    }

    void messagesThatNeverNotify()
    {
        QFETCH(EventStorage::Event, last);
        QFETCH(uint, unread);
        // The final argument marks the conversation as private; privateMessageRevealsNothing()
        // passes true.
        m_center->onlineConversationNotification(conversationWith(ann, last, unread), false);
        QVERIFY(rows().isEmpty());
        QVERIFY(m_player->played.isEmpty());
    }

    void messageNotifiesWithItsAuthorAndText()
    {
        const EventStorage::MessageEvent hello = message(ann, QStringLiteral("<b>Hello</b> there"));
        m_center->onlineConversationNotification(conversationWith(ann, hello), false);
        QCOMPARE(rows().size(), 1);
        const Row row = rows().first();
        // The row carries the message's own id.
        QCOMPARE(row.id, hello.id());
        QCOMPARE(row.conversationJid, ann);
        QVERIFY(!row.title.isEmpty());
        // In a one-to-one chat the title is enough. The subtitle is used in groups, where it names
        // the author.
        QVERIFY(row.subtitle.isEmpty());
        // The markup comes through untouched in the model's text.
        QCOMPARE(row.text, QStringLiteral("<b>Hello</b> there"));
        QCOMPARE(row.type, 1);
        QCOMPARE(m_player->played, QList<AlertSound::Type>{AlertSound::MessageReceived});
        // The alert sounds before the row shows.
        QCOMPARE(m_player->rowsWhenPlayed, QList<int>{0});

        // Read elsewhere: its row goes.
        m_center->onlineConversationNotification(conversationWith(ann, hello, 0), false);
        QVERIFY(rows().isEmpty());
    }

    void privateMessageRevealsNothing()
    {
        const EventStorage::MessageEvent secret = message(ann, QStringLiteral("the code is 1234"));
        m_center->onlineConversationNotification(conversationWith(ann, secret), true);
        QCOMPARE(rows().size(), 1);
        // The row still appears, but a fixed sentence takes the place of the body.
        QCOMPARE(rows().first().text, QStringLiteral("sent you a message"));
    }

    void groupMessageNamesTheGroupAndTheAuthor()
    {
        const QString group = QStringLiteral("hikers@conference.talk.zubbapp.example");
        EventStorage::MessageEvent said = message(ann, QStringLiteral("Boots on"));
        // A conversation id that differs from the author's turns this into a group message.
        said.setConversationId(group);
        m_center->onlineConversationNotification(conversationWith(group, said), false);
        QCOMPARE(rows().size(), 1);
        QVERIFY(!rows().first().subtitle.isEmpty());
        QVERIFY(rows().first().title != rows().first().subtitle);
    }

    // In a group both share, what a member the user blocked writes raises no pop-up and
    // no sound; the others' messages do. The pop-up shows the names isolated.
    void blockedMembersGroupMessageStaysQuiet()
    {
        const QString group = QStringLiteral("hikers@conference.talk.zubbapp.example");
        // The block is set on the engine's side and reaches the talk object later, so the test
        // waits for it. Without the wait, the message could be judged before the block is known.
        NuvvTest::setBlocked(NuvvTest::newestEngineSession(), bert, true);
        QTRY_VERIFY(m_factory->talk()->isBlocked(bert));
        EventStorage::MessageEvent blocked = message(bert, QStringLiteral("Boots on"));
        blocked.setConversationId(group);
        m_center->onlineConversationNotification(conversationWith(group, blocked), false);
        QVERIFY(rows().isEmpty());
        QVERIFY(m_player->played.isEmpty());

        EventStorage::MessageEvent said = message(ann, QStringLiteral("Boots on"));
        said.setConversationId(group);
        m_center->onlineConversationNotification(conversationWith(group, said), false);
        QCOMPARE(rows().size(), 1);
        QCOMPARE(m_player->played, QList<AlertSound::Type>{AlertSound::MessageReceived});
        QCOMPARE(rows().first().subtitle, Util::isolatedName(m_factory->conversationDisplayName(ann)));
        // The factory outlives this test, so the block is lifted again, and awaited, before the
        // next one runs.
        NuvvTest::setBlocked(NuvvTest::newestEngineSession(), bert, false);
        QTRY_VERIFY(!m_factory->talk()->isBlocked(bert));
    }

    // Busy: no pop-ups, but the sounds still go to the player (which applies its own rules).
    void disabledStillPlaysTheSounds()
    {
        m_center->setEnabled(false);
        m_center->onlineConversationNotification(conversationWith(ann, message(ann, QStringLiteral("hi"))), false);
        m_center->balanceChangedNotification(2.0);
        QVERIFY(rows().isEmpty());
        // Both alerts are recorded in the order of the calls although no row was made.
        QCOMPARE(m_player->played,
                 (QList<AlertSound::Type>{AlertSound::MessageReceived, AlertSound::CreditAdded}));
        m_center->setEnabled(true);
        m_center->balanceChangedNotification(2.0);
        // One row only: the message from the disabled time is not shown late, or it would add a
        // second one under its own conversation.
        QCOMPARE(rows().size(), 1);
    }

    void mutedAndSwitchedOffAlertsStayQuiet()
    {
        // Muting silences the alert before it gets to the player, whereas the row appears as
        // usual.
        m_factory->settings()->setMuteAllSounds(true);
        m_center->balanceChangedNotification(2.0);
        QVERIFY(m_player->played.isEmpty());
        QCOMPARE(rows().size(), 1);
    }

    // The card of a contact whose profile is not cached waits for the download, then
    // notifies once.
    void sharedContactWaitsForTheProfile()
    {
        EventStorage::SharedContactEvent card;
        card.setId(QStringLiteral("card-1"));
        card.setConversationId(ann);
        card.setAuthorId(ann);
        card.setContactId(bert);
        // The test means something only while this profile is missing; a cached one would leave
        // nothing to wait for.
        QVERIFY(!m_factory->accountsController()->containsAccount(bert));
        m_center->onlineConversationNotification(conversationWith(ann, card), false);
        QVERIFY(rows().isEmpty());
        QVERIFY(m_player->played.isEmpty());

        // News about some other account must not release the waiting card.
        emit m_factory->accountsController()->accountsChanged({QStringLiteral("carl@talk.zubbapp.example")});
        QVERIFY(rows().isEmpty());
        // The signal alone completes the wait; no profile is stored here.
        emit m_factory->accountsController()->accountsChanged({bert});
        QCOMPARE(rows().size(), 1);
        QCOMPARE(rows().first().id, QStringLiteral("card-1"));
        QCOMPARE(rows().first().type, 9);
        // The card has left the waiting state, so a repeated signal must not sound again.
        emit m_factory->accountsController()->accountsChanged({bert});
        QCOMPARE(m_player->played.size(), 1);
    }

    // A stranger's group message names him by his user name until his profile comes; then
    // the row names him as his chip does, without a second sound or showing the window
    // again. A row gone meanwhile stays gone.
    void aStrangersProfileRenamesHisRow()
    {
        const QString group = QStringLiteral("hikers@conference.talk.zubbapp.example");
        const QString gus = QStringLiteral("gus@talk.zubbapp.example");
        QVERIFY(!m_factory->accountsController()->containsAccount(gus));
        EventStorage::MessageEvent said = message(gus, QStringLiteral("Boots on"));
        said.setConversationId(group);
        m_center->onlineConversationNotification(conversationWith(group, said), false);
        QCOMPARE(rows().size(), 1);
        // Until the profile arrives, the name is the part of the address before the @ sign.
        QCOMPARE(rows().first().subtitle, Util::isolatedName(QStringLiteral("gus")));
        // His profile is asked for.
        const auto askedFor = [] {
            // Looks through the requests logged by the test's sign-in service for a profile fetch
            // that mentions this user. The request goes out asynchronously, so the search is
            // repeated until it succeeds or times out.
            const QList<NuvvTest::LoggedRequest> log = NuvvTest::signInService().requests();
            return std::any_of(log.cbegin(), log.cend(), [](const NuvvTest::LoggedRequest& request) {
                return request.path.endsWith(QLatin1String("/profile/fetch")) && request.body.contains("gus");
            });
        };
        QTRY_VERIFY(askedFor());
        const QString other = QStringLiteral("climbers@conference.talk.zubbapp.example");
        EventStorage::MessageEvent asked = message(ann, QStringLiteral("Rope?"));
        asked.setConversationId(other);
        // A second conversation as a control: its row becomes the first in the list, moves the
        // stranger's row to the end, and must not change when the profile comes.
        m_center->onlineConversationNotification(conversationWith(other, asked), false);
        const Row untouched = rows().first();

        Backend::Account profile(gus);
        profile.setFirstName(QStringLiteral("Gus"));
        profile.setLastName(QStringLiteral("Grey"));
        // Set up before the profile is delivered, so that the signal is caught whether it comes at
        // once or later.
        QSignalSpy profiles(m_factory->accountsController(), &AccountsController::accountsChanged);
        m_factory->accountsController()->onRequestedAccountsReceived({{gus, profile}}, 7);
        QTRY_VERIFY(!profiles.isEmpty());
        QCOMPARE(rows().size(), 2);
        QCOMPARE(rows().last().subtitle, Util::isolatedName(QStringLiteral("Gus Grey")));
        QCOMPARE(rows().last().id, said.id());
        QCOMPARE(rows().first().subtitle, untouched.subtitle);
        // One sound for each of the two messages; renaming the row adds none.
        QCOMPARE(m_player->played.size(), 2);

        // Reading the conversation removes the stranger's row. The signal sent afterwards must not
        // bring it back.
        m_center->onlineConversationNotification(conversationWith(group, said, 0), false);
        QCOMPARE(rows().size(), 1);
        emit m_factory->accountsController()->accountsChanged({gus});
        QCOMPARE(rows().size(), 1);
    }

    // An item needs an id to be listed; the same item is accepted as soon as it has one.
    void itemsWithoutIdAreDropped()
    {
        NotificationCenterItem item;
        item.message = QStringLiteral("nobody's");
        m_center->addNotification(item);
        QVERIFY(rows().isEmpty());
        item.id = QStringLiteral("n-1");
        m_center->addNotification(item);
        QCOMPARE(rows().size(), 1);
    }

    void clickIsForwarded()
    {
        QSignalSpy clicked(m_center.get(), &NotificationCenter::notificationClicked);
        // Emitted from the list widget as a click would do; the center has to pass on the
        // conversation and the type unchanged.
        emit m_center->notificationsWidget()->notificationClicked(ann, 1);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.first().at(0).toString(), ann);
        QCOMPARE(clicked.first().at(1).toInt(), 1);
    }

private:
    // Copies the model's rows in list order, where a newly added conversation comes first. Each
    // call takes a fresh copy, so a Row kept from earlier does not follow later changes.
    QList<Row> rows() const
    {
        QList<Row> found;
        const QAbstractItemModel* model = m_center->notificationsWidget()->view()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex index = model->index(i, 0);
            // The values fill Row by position. A missing type reads as 0, and the picture is
            // reduced to whether there is one.
            found.append({index.data(NotificationsView::IdRole).toString(),
                          index.data(NotificationsView::ConversationJidRole).toString(),
                          index.data(NotificationsView::TitleRole).toString(),
                          index.data(NotificationsView::SubtitleRole).toString(),
                          index.data(NotificationsView::TextRole).toString(),
                          index.data(NotificationsView::NotificationTypeRole).toInt(),
                          !index.data(NotificationsView::PixmapRole).value<QPixmap>().isNull()});
        }
        return found;
    }

    // Members are destroyed in reverse order, so the center goes before the player and the factory
    // last, as the cleanup slots do it.
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<RecordingPlayer> m_player;
    std::unique_ptr<NotificationCenter> m_center;
};

NUVV_TEST_MAIN(TestNotificationCenter)
#include "tst_notificationcenter.moc"
