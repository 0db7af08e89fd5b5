#include "support/core/avatarimages.h"
#include "testmain.h"

#include "avatar/avatardescriptor.h"
#include "models/avatarpixmap.h"
#include "talk/status.h"

#include "nuvv/sim.h"
#include "sim/datetime.h"
#include "sim/jid.h"
#include "sim/status.h"

#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QPixmapCache>
#include <QTemporaryDir>

using AvatarImages::at;
using AvatarImages::logicalSize;
using AvatarImages::sameImage;
using Backend::Account;

namespace {

const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QDateTime morning(QDate(2026, 3, 4), QTime(8, 0), Qt::UTC);
const QColor pictureBlue(0x20, 0x40, 0xC0);
const QColor online(0x6E, 0xBF, 0x1D);
const int both = AvatarDescriptor::Desktop | AvatarDescriptor::Mobile;

// One resource's status as the engine reports it.
talk::Status resourceStatus(const QString& resource, int presence, int capabilities = 0,
                            const QDateTime& lastOnMobile = QDateTime())
{
    nuvv::sim::Status engine;
    engine.setJid(nuvv::sim::jid(anna + QLatin1Char('/') + resource).get());
    engine.setPresence(presence, 0);
    engine.setTimestamp(nuvv::sim::time(morning).get());
    engine.setLastOnMobile(nuvv::sim::time(lastOnMobile).get());
    engine.setCapabilities(capabilities);
    return talk::Status(&engine);
}

Account accountWith(const QJsonObject& json)
{
    Account account(anna);
    account.fromJson(json);
    return account;
}

// The descriptor makeAvatarPixmap should have rendered, for comparing pictures.
AvatarDescriptor expected(AvatarDescriptor descriptor, int state, int flags, int badgeSize = 12)
{
    descriptor.margins = QMarginsF(10, 0, 0, 0);
    descriptor.presenceState = state;
    descriptor.presenceFlags = flags;
    descriptor.badgeSize = badgeSize;
    return descriptor;
}

} // namespace

class AvatarPixmapTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;

    QString picture(const QString& name)
    {
        QImage image(QSize(48, 48), QImage::Format_RGB32);
        image.fill(pictureBlue);
        const QString path = m_folder.filePath(name);
        image.save(path, "JPG");
        return path;
    }

    AvatarPixmapOptions options(const QString& picturePath = QString())
    {
        AvatarPixmapOptions options(32);
        options.account = Account(anna);
        options.avatar = Backend::Avatar(anna);
        options.avatar.setPath(picturePath);
        return options;
    }

private slots:
    void init()
    {
        QPixmapCache::clear();
    }

    void defaults()
    {
        const AvatarPixmapOptions defaults(40);
        QCOMPARE(defaults.size, 40);
        QCOMPARE(defaults.margins, QMarginsF(10, 0, 0, 0));
        QCOMPARE(defaults.badgeSize, 12);
        QVERIFY(!defaults.isPending && !defaults.isBlocked && !defaults.isPresenceHidden && !defaults.isPhoneNumber
                && !defaults.isGenericPicture);
        QVERIFY(defaults.presence.status().isOffline());
    }

    void pictureChoice_data()
    {
        QTest::addColumn<bool>("hasFile");
        QTest::addColumn<bool>("isPhoneNumber");
        QTest::addColumn<bool>("isGenericPicture");
        QTest::addColumn<int>("kind");
        QTest::newRow("picture file") << true << false << false << int(AvatarDescriptor::Picture);
        QTest::newRow("picture file of a telephone number") << true << true << false << int(AvatarDescriptor::Picture);
        QTest::newRow("picture file over the generic one") << true << false << true << int(AvatarDescriptor::Picture);
        QTest::newRow("telephone number") << false << true << false << int(AvatarDescriptor::Standard);
        QTest::newRow("telephone number over the generic one") << false << true << true << int(AvatarDescriptor::Standard);
        QTest::newRow("generic") << false << false << true << int(AvatarDescriptor::Group);
        QTest::newRow("initials") << false << false << false << int(AvatarDescriptor::Initials);
    }

    void pictureChoice()
    {
        QFETCH(bool, hasFile);
        QFETCH(bool, isPhoneNumber);
        QFETCH(bool, isGenericPicture);
        QFETCH(int, kind);
        const QString path = picture(QStringLiteral("choice.jpg"));
        AvatarPixmapOptions request = options(hasFile ? path : m_folder.filePath(QStringLiteral("none.jpg")));
        request.isPhoneNumber = isPhoneNumber;
        request.isGenericPicture = isGenericPicture;
        request.account.setFirstName(QStringLiteral("Anna"));
        const QRectF untouched(1, 2, 3, 4);
        QRectF presenceRect = untouched;
        QRectF pictureRect = untouched;
        const QPixmap pixmap = makeAvatarPixmap(request, &presenceRect, &pictureRect);
        QCOMPARE(logicalSize(pixmap), QSizeF(42, 32));
        QCOMPARE(pixmap.devicePixelRatio(), qApp->devicePixelRatio());

        switch (kind) {
        case AvatarDescriptor::Picture:
            VERIFY_COLOR(at(pixmap, 21, 16), pictureBlue);
            QVERIFY(sameImage(pixmap, expected(AvatarDescriptor(path), AvatarDescriptor::Offline, 1).pixmap(32)));
            QCOMPARE(presenceRect, QRectF(0, 16, 16, 16));
            break;
        case AvatarDescriptor::Standard: {
            AvatarDescriptor phone(AvatarDescriptor::Phone);
            phone.margins = QMarginsF(10, 0, 0, 0);
            QVERIFY(sameImage(pixmap, phone.pixmap(32)));
            // Drawn without presence and without filling the rectangles.
            QCOMPARE(presenceRect, untouched);
            QCOMPARE(pictureRect, untouched);
            break;
        }
        case AvatarDescriptor::Group: {
            // The group drawing with no count badge, in place of the initials.
            AvatarDescriptor person(0);
            person.margins = QMarginsF(10, 0, 0, 0);
            QVERIFY(sameImage(pixmap, person.pixmap(32)));
            QVERIFY(!sameImage(pixmap, makeDefaultAvatarPixmap(1)));
            QCOMPARE(presenceRect, untouched);
            break;
        }
        default:
            QVERIFY(sameImage(pixmap, expected(AvatarDescriptor(QStringLiteral("A"), QString(), AvatarDescriptor::Gray),
                                               AvatarDescriptor::Offline, 1)
                                          .pixmap(32)));
            QCOMPARE(pictureRect, QRectF(5, 0, 32, 32));
        }
    }

    void deletedPictureGivesInitials()
    {
        const QString path = picture(QStringLiteral("deleted.jpg"));
        AvatarPixmapOptions request = options(path);
        request.displayName = QStringLiteral("Bo Ek");
        QVERIFY(!sameImage(makeAvatarPixmap(request), makeAvatarPixmap(options())));
        QVERIFY(QFile::remove(path));
        QVERIFY(sameImage(makeAvatarPixmap(request),
                          expected(AvatarDescriptor(QStringLiteral("B"), QStringLiteral("E"), AvatarDescriptor::Gray),
                                   AvatarDescriptor::Offline, 1)
                              .pixmap(32)));
    }

    void undecodablePictureShowsItsBadge()
    {
        const QString path = m_folder.filePath(QStringLiteral("broken.jpg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\xFF\xD8\xFF\xDB", 4) + QByteArray(300, '\x42'));
        file.close();
        AvatarPixmapOptions request = options(path);
        request.presence = talk::StatusSet(resourceStatus(QStringLiteral("desk"), 5));
        const QPixmap pixmap = makeAvatarPixmap(request);
        QCOMPARE(logicalSize(pixmap), QSizeF(42, 32));
        VERIFY_TRANSPARENT(at(pixmap, 21, 16));
        VERIFY_COLOR(at(pixmap, 8, 24), online);
    }

    void initials_data()
    {
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("lastName");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("initialFirst");
        QTest::addColumn<QString>("initialLast");
        QTest::newRow("account names") << "Anna" << "Berg" << "Zed Young" << "A" << "B";
        QTest::newRow("two words") << "" << "" << "carl dahl" << "C" << "D";
        QTest::newRow("leading blank") << "" << "" << " erik" << "" << "E";
        QTest::newRow("two blanks") << "" << "" << "fia  gren" << "F" << "";
        QTest::newRow("lower-case first name") << "hanna" << "" << "" << "H" << "";
        QTest::newRow("first name and a display name") << "Ida" << "" << "Jan Kok" << "I" << "K";
        QTest::newRow("one word") << "" << "" << "Lena" << "L" << "";
        QTest::newRow("nothing") << "" << "" << "" << "" << "";
    }

    void initials()
    {
        QFETCH(QString, firstName);
        QFETCH(QString, lastName);
        QFETCH(QString, displayName);
        QFETCH(QString, initialFirst);
        QFETCH(QString, initialLast);
        AvatarPixmapOptions request = options();
        request.account.setFirstName(firstName);
        request.account.setLastName(lastName);
        request.displayName = displayName;
        const QPixmap want =
            expected(AvatarDescriptor(initialFirst, initialLast, AvatarDescriptor::Gray), AvatarDescriptor::Offline, 1)
                .pixmap(32);
        QVERIFY(sameImage(makeAvatarPixmap(request), want));
    }

    void genderColours_data()
    {
        QTest::addColumn<int>("gender");
        QTest::addColumn<int>("colour");
        QTest::newRow("female") << int(Account::Gender::FEMALE) << int(AvatarDescriptor::Pink);
        QTest::newRow("male") << int(Account::Gender::MALE) << int(AvatarDescriptor::Blue);
        QTest::newRow("not defined") << int(Account::Gender::NOT_DEFINED) << int(AvatarDescriptor::Gray);
        QTest::newRow("unknown number") << 7 << int(AvatarDescriptor::Gray);
    }

    void genderColours()
    {
        QFETCH(int, gender);
        QFETCH(int, colour);
        AvatarPixmapOptions request = options();
        request.account.setGender(static_cast<Account::Gender>(gender));
        request.displayName = QStringLiteral("Mo");
        const QPixmap pixmap = makeAvatarPixmap(request);
        QVERIFY(sameImage(pixmap, expected(AvatarDescriptor(QStringLiteral("M"), QString(), colour),
                                           AvatarDescriptor::Offline, 1)
                                      .pixmap(32)));
        const QColor top = at(pixmap, 21, 2);
        if (colour == AvatarDescriptor::Pink)
            QVERIFY(top.red() > top.green() && top.blue() > top.green());
        else if (colour == AvatarDescriptor::Blue)
            QVERIFY(top.blue() > top.red());
        else
            VERIFY_COLOR(top, QColor(0xE1, 0xE8, 0xED));
    }

    void invalidAccountIsGray()
    {
        AvatarPixmapOptions request = options();
        // A record without data (type 0), as a failed conversion leaves it.
        static_cast<talk::SharedData&>(request.account) = talk::SharedData(nullptr);
        QVERIFY(!request.account.isValid());
        request.displayName = QStringLiteral("Mo");
        QVERIFY(sameImage(makeAvatarPixmap(request),
                          expected(AvatarDescriptor(QStringLiteral("M"), QString(), AvatarDescriptor::Gray),
                                   AvatarDescriptor::Offline, 1)
                              .pixmap(32)));
    }

    void presenceRules_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QList<talk::Status>>("statuses");
        QTest::addColumn<QJsonObject>("forwarding");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("flags");

        const QJsonObject none;
        const QJsonObject offlineForwarding{
            {QStringLiteral("callForwardSettings"), QJsonObject{{QStringLiteral("offlineActivation"), true}}}};
        const QJsonObject delayedForwarding{
            {QStringLiteral("callForwardSettings"), QJsonObject{{QStringLiteral("delayedActivation"), 0}}}};
        const QJsonObject noForwarding{{QStringLiteral("callForwardSettings"),
                                        QJsonObject{{QStringLiteral("delayedActivation"), -1},
                                                    {QStringLiteral("offlineActivation"), false}}}};
        const talk::Status desk = resourceStatus(QStringLiteral("desk"), 5);
        const talk::Status away = resourceStatus(QStringLiteral("desk"), 3);
        const talk::Status phone = resourceStatus(QStringLiteral("phone"), 3, 0x100);
        const talk::Status offlineOnMobile = resourceStatus(QStringLiteral("desk"), 0, 0, morning);
        const talk::Status offline = resourceStatus(QStringLiteral("desk"), 0);

        QTest::newRow("blocked and pending") << true << true << QList<talk::Status>{desk} << none << 6 << 1;
        QTest::newRow("pending") << false << true << QList<talk::Status>{phone} << none << 7 << 1;
        QTest::newRow("mobile only, away") << false << false << QList<talk::Status>{phone} << none << 5 << 2;
        QTest::newRow("offline, last on mobile") << false << false << QList<talk::Status>{offlineOnMobile}
                                                 << offlineForwarding << 5 << 2;
        QTest::newRow("desktop and mobile") << false << false << QList<talk::Status>{desk, phone} << none << 3 << both;
        QTest::newRow("desktop") << false << false << QList<talk::Status>{away} << none << 3 << 1;
        QTest::newRow("offline with offline forwarding") << false << false << QList<talk::Status>{offline}
                                                         << offlineForwarding << 2 << 1;
        QTest::newRow("offline with delayed forwarding") << false << false << QList<talk::Status>{offline}
                                                         << delayedForwarding << 2 << 1;
        QTest::newRow("offline without forwarding") << false << false << QList<talk::Status>{offline} << noForwarding
                                                    << 1 << 1;
        QTest::newRow("online with forwarding") << false << false << QList<talk::Status>{desk} << offlineForwarding
                                                << 5 << 1;
        QTest::newRow("presence 6") << false << false << QList<talk::Status>{resourceStatus(QStringLiteral("desk"), 6)}
                                    << none << 1 << 1;
        QTest::newRow("presence 8") << false << false << QList<talk::Status>{resourceStatus(QStringLiteral("desk"), 8)}
                                    << none << 1 << 1;
        QTest::newRow("no status") << false << false << QList<talk::Status>{} << none << 1 << 1;
    }

    void presenceRules()
    {
        QFETCH(bool, blocked);
        QFETCH(bool, pending);
        QFETCH(QList<talk::Status>, statuses);
        QFETCH(QJsonObject, forwarding);
        QFETCH(int, state);
        QFETCH(int, flags);
        AvatarPixmapOptions request = options();
        request.account = accountWith(forwarding);
        request.isBlocked = blocked;
        request.isPending = pending;
        for (const talk::Status& status : qAsConst(statuses))
            request.presence.update(status, false);

        AvatarDescriptor badge;
        badge.presenceState = state;
        badge.presenceFlags = flags;
        badge.badgeSize = 12;
        QVERIFY(sameImage(makePresencePixmap(request), PresenceIcon(badge)));

        // The same badge on the picture, which the flags leave as it is.
        request.displayName = QStringLiteral("Ny");
        QRectF presenceRect;
        const QPixmap pixmap = makeAvatarPixmap(request, &presenceRect);
        QVERIFY(sameImage(pixmap, expected(AvatarDescriptor(QStringLiteral("N"), QString(), AvatarDescriptor::Gray),
                                           state, flags)
                                      .pixmap(32)));
        QCOMPARE(presenceRect.bottomLeft(), QPointF(0, 32));
    }

    void hiddenPresence()
    {
        AvatarPixmapOptions request = options();
        request.isPresenceHidden = true;
        request.isBlocked = true;
        request.displayName = QStringLiteral("Ola");
        const QRectF untouched(1, 2, 3, 4);
        QRectF presenceRect = untouched;
        QRectF pictureRect = untouched;
        const QPixmap pixmap = makeAvatarPixmap(request, &presenceRect, &pictureRect);
        QCOMPARE(presenceRect, untouched);
        QCOMPARE(pictureRect, untouched);
        AvatarDescriptor bare(QStringLiteral("O"), QString(), AvatarDescriptor::Gray);
        bare.margins = QMarginsF(10, 0, 0, 0);
        QVERIFY(sameImage(pixmap, bare.pixmap(32)));
        // The presence pixmap ignores the hidden flag.
        QVERIFY(!makePresencePixmap(request).isNull());
    }

    void smallBadges()
    {
        AvatarPixmapOptions request = options();
        request.badgeSize = 7;
        request.presence = talk::StatusSet(resourceStatus(QStringLiteral("desk"), 4));
        const QPixmap badge = makePresencePixmap(request);
        QCOMPARE(logicalSize(badge), QSizeF(11, 11));
        QRectF presenceRect;
        makeAvatarPixmap(request, &presenceRect);
        QCOMPARE(presenceRect, QRectF(0, 21, 11, 11));
    }

    void defaultGroupPicture()
    {
        const QPixmap empty = makeDefaultAvatarPixmap(0);
        QCOMPARE(logicalSize(empty), QSizeF(42, 32));
        VERIFY_TRANSPARENT(at(empty, 3, 22));
        const QPixmap five = makeDefaultAvatarPixmap(5);
        QCOMPARE(logicalSize(five), QSizeF(42, 32));
        VERIFY_COLOR(at(five, 3, 22), QColor(0x74, 0xC3, 0x1A));
        QCOMPARE(makeDefaultAvatarPixmap(5).cacheKey(), five.cacheKey());
    }

    void repeatedRequestIsACacheHit()
    {
        AvatarPixmapOptions request = options(picture(QStringLiteral("repeat.jpg")));
        request.presence = talk::StatusSet(resourceStatus(QStringLiteral("desk"), 5));
        const qint64 first = makeAvatarPixmap(request).cacheKey();
        QCOMPARE(makeAvatarPixmap(request).cacheKey(), first);

        AvatarPixmapOptions initials = options();
        initials.displayName = QStringLiteral("Pia Qvist");
        QCOMPARE(makeAvatarPixmap(initials).cacheKey(), makeAvatarPixmap(initials).cacheKey());
    }

    void sizeZero()
    {
        AvatarPixmapOptions request = options(picture(QStringLiteral("zero.jpg")));
        request.size = 0;
        request.margins = QMarginsF();
        QVERIFY(makeAvatarPixmap(request).isNull());
        request.avatar.setPath(QString());
        QVERIFY(makeAvatarPixmap(request).isNull());
        request.isPhoneNumber = true;
        QVERIFY(makeAvatarPixmap(request).isNull());
    }
};

NUVV_TEST_MAIN(AvatarPixmapTest)
#include "tst_avatarpixmap.moc"
