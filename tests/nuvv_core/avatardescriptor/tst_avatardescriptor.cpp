/*
 * Checks the pictures AvatarDescriptor draws, by sampling pixels and by the rectangles it reports.
 * A descriptor stands for a picture file, initials, a group or a standard icon; margins, badge
 * size and presence are set as fields, and pixmap(size) then draws it and can fill a badge and a
 * picture rectangle. Sizes, sample points and rectangles are logical, so the tests hold at any
 * device pixel ratio. Equal cacheKey() values mean that a picture came from the cache, which is
 * why init() empties it.
 */
#include "declaredpicture.h"
#include "peakmemory.h"
#include "support/core/avatarimages.h"
#include "testmain.h"

#include "avatar/avatardescriptor.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmapCache>
#include <QTemporaryDir>

using AvatarImages::at;
using AvatarImages::logicalSize;

namespace {

// The tests fill their own picture files with this red; the colours below have to match what
// AvatarDescriptor itself draws.
const QColor pictureRed(0xD0, 0x10, 0x10);
const QColor online(0x6E, 0xBF, 0x1D);
const QColor gray(0xE1, 0xE8, 0xED);
const QColor grayInitials(0x88, 0x99, 0xA6);
const QColor groupGreen(0x74, 0xC3, 0x1A);

// Pixels of a colour in the logical rectangle.
int countNear(const QPixmap& pixmap, const QColor& color, const QRectF& area, int tolerance = 40)
{
    const QImage image = pixmap.toImage();
    // Scales the logical area to device pixels, widens it to whole pixels and cuts it to the
    // image, so pixelColor() is never asked for a point outside. At ratio 2 a 32 by 32 area covers
    // 64 by 64 pixels.
    const QRect pixels = QRectF(area.topLeft() * pixmap.devicePixelRatio(), area.size() * pixmap.devicePixelRatio())
                             .toAlignedRect() &
                         image.rect();
    int count = 0;
    // QRect::bottom() and right() are the last pixels inside, hence <=. An empty intersection runs
    // no loop and gives 0.
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            count += AvatarImages::near(image.pixelColor(x, y), color, tolerance) ? 1 : 0;
    return count;
}

// Works on a copy, so the caller's descriptor keeps its values. The badge of 12 is reported as a
// rectangle of 16, which leaves a ring 2 wide on each side.
AvatarDescriptor withPresence(AvatarDescriptor descriptor, int state, int flags, const QMarginsF& margins)
{
    descriptor.presenceState = state;
    descriptor.presenceFlags = flags;
    descriptor.badgeSize = 12;
    descriptor.margins = margins;
    return descriptor;
}

} // namespace

class AvatarDescriptorTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;

    QString picture(const QString& name, const QSize& size)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(pictureRed);
        const QString path = m_folder.filePath(name);
        // An existing file is reused, so a name must go with one size throughout. Not rewriting it
        // also leaves its time alone, which the picture cache depends on.
        if (!QFile::exists(path))
            image.save(path);
        return path;
    }

private slots:
    void init()
    {
        // The cache belongs to the whole process. A picture left by an earlier test could
        // otherwise hide a drawing error or a missed cache entry.
        QPixmapCache::clear();
    }

    void defaultMarginsCentreTheDiscAndCutARing()
    {
        QRectF badgeRect;
        QRectF pictureRect;
        const AvatarDescriptor descriptor = withPresence(AvatarDescriptor(picture("square.png", QSize(40, 40))),
                                                         AvatarDescriptor::Online, AvatarDescriptor::Desktop,
                                                         QMarginsF(10, 0, 0, 0));
        const QPixmap pixmap = descriptor.pixmap(32, &badgeRect, &pictureRect);
        QCOMPARE(pixmap.devicePixelRatio(), qApp->devicePixelRatio());
        QCOMPARE(logicalSize(pixmap), QSizeF(42, 32));
        // The left margin of 10 widens the picture to 42, but the disc is centred in that width:
        // it starts at 5, half the margin, and not at 10.
        QCOMPARE(pictureRect, QRectF(5, 0, 32, 32));
        QCOMPARE(badgeRect, QRectF(0, 16, 16, 16));

        // The centre of the disc, 5 + 16 across and 16 down.
        VERIFY_COLOR(at(pixmap, 21, 16), pictureRed);
        // Free space beside the disc.
        VERIFY_TRANSPARENT(at(pixmap, 2, 2));
        // The disc ends at 5 + 32 = 37, so 40 is beyond its right edge.
        VERIFY_TRANSPARENT(at(pixmap, 40, 16));
        // The badge in the middle of its rectangle, the ring around it cut into the disc.
        VERIFY_COLOR(at(pixmap, 8, 24), online);
        // The badge is centred at (8, 24) with radius 6 and the ring reaches radius 8. This point
        // is just past 6, the next one is 7 away; both belong to the ring. (19, 24) is 11 away and
        // still shows the picture.
        VERIFY_TRANSPARENT(at(pixmap, 14, 24));
        VERIFY_TRANSPARENT(at(pixmap, 8, 17));
        VERIFY_COLOR(at(pixmap, 19, 24), pictureRed);
    }

    void noBadgeLeavesTheBadgeRectangle()
    {
        // Odd values that no layout here produces, so any write to the rectangle shows.
        const QRectF untouched(1, 2, 3, 4);
        QRectF badgeRect = untouched;
        QRectF pictureRect;
        // The state says online, but without a device flag there is no badge.
        const AvatarDescriptor descriptor =
            withPresence(AvatarDescriptor(QStringLiteral("a"), QString(), AvatarDescriptor::Gray), AvatarDescriptor::Online,
                         0, QMarginsF(10, 0, 0, 0));
        // The point sampled below, (12, 26), is about 4.5 from where the badge's centre would be
        // and about 13.5 from the disc's centre. A badge would cover it; without one it has the
        // disc's colour.
        const QPixmap pixmap = descriptor.pixmap(32, &badgeRect, &pictureRect);
        QCOMPARE(badgeRect, untouched);
        QCOMPARE(pictureRect, QRectF(5, 0, 32, 32));
        // No ring either: the disc is whole at its lower left.
        VERIFY_COLOR(at(pixmap, 12, 26), gray);
    }

    void cachedPictureFillsTheRectangles()
    {
        const AvatarDescriptor descriptor =
            withPresence(AvatarDescriptor(QStringLiteral("Bo"), QStringLiteral("Ek"), AvatarDescriptor::Blue),
                         AvatarDescriptor::Away, AvatarDescriptor::Desktop, QMarginsF(10, 0, 0, 0));
        // Draws the picture and puts it in the cache, without asking for rectangles.
        const QPixmap first = descriptor.pixmap(32);
        QRectF badgeRect;
        QRectF pictureRect;
        // Answered from the cache. The rectangles must be worked out on this path as well, or a
        // caller would place things by stale values whenever a picture was drawn before.
        const QPixmap second = descriptor.pixmap(32, &badgeRect, &pictureRect);
        QCOMPARE(second.cacheKey(), first.cacheKey());
        QCOMPARE(badgeRect, QRectF(0, 16, 16, 16));
        QCOMPARE(pictureRect, QRectF(5, 0, 32, 32));
    }

    void bareIconsWithoutMargins_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("group") << int(AvatarDescriptor::Group);
        QTest::newRow("standard") << int(AvatarDescriptor::Standard);
    }

    void bareIconsWithoutMargins()
    {
        QFETCH(int, kind);
        // The argument's type picks the constructor: a plain number is a group with that many
        // participants, an enumerator is a standard icon.
        AvatarDescriptor descriptor = kind == AvatarDescriptor::Group ? AvatarDescriptor(12)
                                                                      : AvatarDescriptor(AvatarDescriptor::Phone);
        descriptor.badgeSize = 16;
        // A marker value: without margins the picture rectangle is not written, so callers have to
        // give it a sensible value beforehand.
        QRectF pictureRect(1, 1, 1, 1);
        // The point sampled below, (8, 25), is about 12 from the centre of a disc of radius 16, in
        // the lower-left part where a badge or ring would otherwise be.
        const QPixmap pixmap = descriptor.pixmap(32, nullptr, &pictureRect);
        QCOMPARE(logicalSize(pixmap), QSizeF(32, 32));
        QCOMPARE(pixmap.devicePixelRatio(), qApp->devicePixelRatio());
        // The disc reaches its lower-left part: no count badge and no ring.
        QVERIFY(!AvatarImages::isTransparent(at(pixmap, 8, 25)));
        QCOMPARE(pictureRect, QRectF(1, 1, 1, 1));
    }

    void groupCountBadge()
    {
        AvatarDescriptor descriptor(5);
        descriptor.margins = QMarginsF(10, 0, 0, 0);
        descriptor.badgeSize = 16;
        QRectF badgeRect;
        const QPixmap pixmap = descriptor.pixmap(32, &badgeRect);
        QCOMPARE(logicalSize(pixmap), QSizeF(42, 32));
        // The badge stands on the lower-left corner of the picture. Its height is the badge size
        // of 16 plus 2 above and below.
        QCOMPARE(badgeRect.bottomLeft(), QPointF(0, 32));
        QCOMPARE(badgeRect.height(), 20.0);
        // Green badge left of the disc, where the margin is otherwise empty.
        VERIFY_COLOR(at(pixmap, 3, 22), groupGreen);
        // The digits are thin and their place depends on the font, so one nearly white pixel is
        // enough. The rectangle is drawn in by 2 to leave out its rim.
        QVERIFY(countNear(pixmap, Qt::white, badgeRect.adjusted(2, 2, -2, -2), 30) > 0);
    }

    void groupWithoutParticipantsHasNoBadge()
    {
        // Zero participants means no badge, yet the margins still widen the picture to 42.
        AvatarDescriptor descriptor(0);
        descriptor.margins = QMarginsF(10, 0, 0, 0);
        descriptor.badgeSize = 16;
        const QRectF untouched(1, 2, 3, 4);
        QRectF badgeRect = untouched;
        const QPixmap pixmap = descriptor.pixmap(32, &badgeRect);
        QCOMPARE(logicalSize(pixmap), QSizeF(42, 32));
        QCOMPARE(badgeRect, untouched);
        // The same point is green in groupCountBadge().
        VERIFY_TRANSPARENT(at(pixmap, 3, 22));
        VERIFY_COLOR(at(pixmap, 9, 20), groupGreen);
    }

    // For a group the badge size is not part of the cache key, so 12 and 16 share one picture, and
    // the size asked for first decides how the badge looks.
    void groupKeyIgnoresTheBadgeHeight()
    {
        AvatarDescriptor low(9);
        low.margins = QMarginsF(10, 0, 0, 0);
        low.badgeSize = 12;
        AvatarDescriptor high = low;
        high.badgeSize = 16;
        QCOMPARE(high.pixmap(32).cacheKey(), low.pixmap(32).cacheKey());
    }

    void initials_data()
    {
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("lastName");
        QTest::addColumn<bool>("hasLetters");
        QTest::newRow("no names") << QString() << QString() << false;
        QTest::newRow("both names") << QStringLiteral("anna") << QStringLiteral("berg") << true;
        QTest::newRow("last name only") << QString() << QStringLiteral("berg") << true;
    }

    void initials()
    {
        QFETCH(QString, firstName);
        QFETCH(QString, lastName);
        QFETCH(bool, hasLetters);
        AvatarDescriptor descriptor(firstName, lastName, AvatarDescriptor::Gray);
        const QPixmap pixmap = descriptor.pixmap(32);
        // Near the top of the disc, above the letters, so it shows the background in each row.
        VERIFY_COLOR(at(pixmap, 16, 3), gray);
        // The two grays differ by 71 to 89 in each channel, so a tolerance of 20 keeps the
        // background from being counted as letters.
        QCOMPARE(countNear(pixmap, grayInitials, QRectF(0, 0, 32, 32), 20) > 0, hasLetters);
    }

    // The names go into the cache key as given, while the letters are drawn in upper case: "anna"
    // and "Anna" look alike but are two cache entries.
    void initialsAreUpperCasedForDrawingOnly()
    {
        const QPixmap lower = AvatarDescriptor(QStringLiteral("anna"), QStringLiteral("berg"), AvatarDescriptor::Pink).pixmap(32);
        const QPixmap upper = AvatarDescriptor(QStringLiteral("Anna"), QStringLiteral("Berg"), AvatarDescriptor::Pink).pixmap(32);
        QVERIFY(AvatarImages::sameImage(lower, upper));
        QVERIFY(lower.cacheKey() != upper.cacheKey());
    }

    // If names were put into the key with chained arg() calls, a "%1" in a first name would be
    // filled by the next value, and different people could end up with the same key.
    void nameWithFormatMarkersStaysItsOwnPicture()
    {
        const QPixmap marked = AvatarDescriptor(QStringLiteral("%1"), QStringLiteral("%2"), AvatarDescriptor::Blue).pixmap(32);
        const QPixmap plain = AvatarDescriptor(QStringLiteral("x"), QStringLiteral("y"), AvatarDescriptor::Blue).pixmap(32);
        QVERIFY(!marked.isNull());
        QVERIFY(marked.cacheKey() != plain.cacheKey());
    }

    void notCompositeGivesTheBasePicture()
    {
        AvatarDescriptor initials =
            withPresence(AvatarDescriptor(QStringLiteral("a"), QStringLiteral("b"), AvatarDescriptor::Gray),
                         AvatarDescriptor::Online, AvatarDescriptor::Desktop, QMarginsF(10, 0, 0, 0));
        // Without compositing only the bare background or file is returned: no margins, no badge,
        // no letters, although all of them are set above.
        initials.composite = false;
        const QPixmap base = initials.pixmap(32);
        QCOMPARE(logicalSize(base), QSizeF(32, 32));
        QCOMPARE(countNear(base, grayInitials, QRectF(0, 0, 32, 32), 20), 0);
        // Lies where the badge would have been drawn or its ring cut.
        VERIFY_COLOR(at(base, 8, 25), gray);

        AvatarDescriptor file = withPresence(AvatarDescriptor(picture("wide.png", QSize(64, 32))), AvatarDescriptor::Online,
                                             AvatarDescriptor::Desktop, QMarginsF(10, 0, 0, 0));
        file.composite = false;
        const QPixmap scaled = file.pixmap(32);
        // 64 by 32 is halved to fit into 32, giving 32 by 16. The result is not padded to a
        // square, so a caller cannot count on the size it asked for.
        QCOMPARE(logicalSize(scaled), QSizeF(32, 16));
        QCOMPARE(scaled.devicePixelRatio(), qApp->devicePixelRatio());
    }

    // In a composed picture the file shrinks to 32 by 16 and is centred in the 32 by 32 area, from
    // y = 8 to y = 24. Points at y = 4 and y = 28 are therefore empty. The last point lies in the
    // corner of the scaled picture but about 17 from the centre, outside the disc's radius of 16.
    void widePictureKeepsItsAspectRatio()
    {
        const QPixmap pixmap = AvatarDescriptor(picture("wide.png", QSize(64, 32))).pixmap(32);
        QCOMPARE(logicalSize(pixmap), QSizeF(32, 32));
        VERIFY_COLOR(at(pixmap, 16, 16), pictureRed);
        VERIFY_COLOR(at(pixmap, 2, 16), pictureRed);
        VERIFY_TRANSPARENT(at(pixmap, 16, 4));
        VERIFY_TRANSPARENT(at(pixmap, 16, 28));
        // Clipped to the disc: the corners of the picture stay empty.
        VERIFY_TRANSPARENT(at(pixmap, 0.5, 8.5));
    }

    void undecodablePictureShowsTheBadgeAlone()
    {
        const QString path = m_folder.filePath(QStringLiteral("broken.jpg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\xFF\xD8\xFF\xE0 not really a picture");
        file.close();
        const AvatarDescriptor descriptor =
            withPresence(AvatarDescriptor(path), AvatarDescriptor::Online, AvatarDescriptor::Desktop, QMarginsF(10, 0, 0, 0));
        // A file that cannot be decoded does not give a null pixmap: the layout keeps its size,
        // the disc stays empty and the badge is still drawn, though without a picture beneath it.
        const QPixmap pixmap = descriptor.pixmap(32);
        QCOMPARE(logicalSize(pixmap), QSizeF(42, 32));
        VERIFY_TRANSPARENT(at(pixmap, 21, 16));
        VERIFY_COLOR(at(pixmap, 8, 24), online);
    }

    // A stored picture may declare any size: it is read at the size drawn.
    void declaredHugePictureIsDrawnWithinTheBound()
    {
        const QString path = m_folder.filePath(QStringLiteral("bomb.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Decoded in full as 32-bit pixels, 8000 by 8000 would take about 244 MB.
        file.write(NuvvTest::declaredPng(8000, 8000, 0x80));
        file.close();

        // Starts measuring before the first drawing; the rise is read before the checks so that
        // their own images do not count.
        const NuvvTest::PeakMemory memory;
        const QPixmap pixmap = AvatarDescriptor(path).pixmap(32);
        // A second size is a separate cache entry, so the file is read again and the bound is
        // tested for a larger target too.
        const QPixmap large = AvatarDescriptor(path).pixmap(200);
        const qint64 rise = memory.rise();
        // A negative rise fails as well, so a measurement that did not work cannot pass for a
        // small one.
        QVERIFY2(rise >= 0 && rise < 100 * 1024 * 1024, qPrintable(QString::number(rise / 1024 / 1024) + " MB"));
        QCOMPARE(logicalSize(pixmap), QSizeF(32, 32));
        VERIFY_COLOR(at(pixmap, 16, 16), QColor(0x80, 0x80, 0x80));
        QCOMPARE(logicalSize(large), QSizeF(200, 200));
        VERIFY_COLOR(at(large, 100, 100), QColor(0x80, 0x80, 0x80));
    }

    // The cache knows a picture by its file's time and length: a replaced file is drawn anew.
    void replacedPictureIsDrawnAnew()
    {
        const QString path = picture(QStringLiteral("replaced.png"), QSize(40, 40));
        // Puts the red picture in the cache, which is what the second drawing must not return.
        VERIFY_COLOR(at(AvatarDescriptor(path).pixmap(32), 16, 16), pictureRed);
        // Both saves may fall within one tick of the file clock; a picture of another size gives
        // the length a chance to tell the two files apart.
        QImage blue(QSize(48, 48), QImage::Format_ARGB32);
        blue.fill(Qt::blue);
        QVERIFY(blue.save(path));
        VERIFY_COLOR(at(AvatarDescriptor(path).pixmap(32), 16, 16), QColor(Qt::blue));
    }

    void repeatedRequestIsACacheHit()
    {
        const AvatarDescriptor descriptor =
            withPresence(AvatarDescriptor(picture("again.png", QSize(20, 20))), AvatarDescriptor::Busy,
                         AvatarDescriptor::Desktop | AvatarDescriptor::Mobile, QMarginsF(10, 0, 0, 0));
        const qint64 first = descriptor.pixmap(32).cacheKey();
        QCOMPARE(descriptor.pixmap(32).cacheKey(), first);
        // Differs in the presence state alone, which must be enough for an entry of its own;
        // otherwise a contact would keep showing an outdated state.
        AvatarDescriptor other = descriptor;
        other.presenceState = AvatarDescriptor::Online;
        QVERIFY(other.pixmap(32).cacheKey() != first);
    }

    void standardWithMargins()
    {
        AvatarDescriptor favourites(AvatarDescriptor::Favorites);
        // Margins of 4 on each side turn 24 into 32. The presence fields set below are complete,
        // so the missing badge is due to the kind of picture and not to a missing value.
        favourites.margins = QMarginsF(4, 4, 4, 4);
        favourites.presenceState = AvatarDescriptor::Online;
        favourites.presenceFlags = AvatarDescriptor::Desktop;
        favourites.badgeSize = 12;
        QRectF badgeRect(1, 1, 1, 1);
        const QPixmap pixmap = favourites.pixmap(24, &badgeRect);
        QCOMPARE(logicalSize(pixmap), QSizeF(32, 32));
        // Standard pictures carry no presence badge.
        QCOMPARE(badgeRect, QRectF(1, 1, 1, 1));
        // Inside the left margin, before the icon starts at 4.
        VERIFY_TRANSPARENT(at(pixmap, 1, 16));
        QVERIFY(!AvatarImages::isTransparent(at(pixmap, 16, 16)));
    }

    void degenerateRequests()
    {
        // A default descriptor stands for no picture at all, so even a valid size gives a null
        // pixmap.
        QVERIFY(AvatarDescriptor().pixmap(32).isNull());
        // One descriptor of each kind, because a size of zero or less has to be refused on each
        // drawing path. The first two also carry presence, which must not bring a badge back.
        const QList<AvatarDescriptor> descriptors{
            withPresence(AvatarDescriptor(picture("zero.png", QSize(8, 8))), AvatarDescriptor::Online, 3, QMarginsF()),
            withPresence(AvatarDescriptor(QStringLiteral("a"), QStringLiteral("b"), 1), AvatarDescriptor::Online, 1,
                         QMarginsF()),
            AvatarDescriptor(3), AvatarDescriptor(AvatarDescriptor::Phone)};
        for (const AvatarDescriptor& descriptor : descriptors) {
            QVERIFY(descriptor.pixmap(0).isNull());
            QVERIFY(descriptor.pixmap(-5).isNull());
        }
        // An unknown colour has no drawing to compose.
        AvatarDescriptor unknown(QStringLiteral("a"), QString(), 9);
        // Margins alone would be enough for an empty canvas of 42 by 32. The result must be null
        // instead, unlike a picture file that cannot be decoded, which keeps its layout.
        unknown.margins = QMarginsF(10, 0, 0, 0);
        QVERIFY(unknown.pixmap(32).isNull());
    }
};

// QPixmap needs a GUI application, so this test cannot use the guiless main.
NUVV_TEST_MAIN(AvatarDescriptorTest)
#include "tst_avatardescriptor.moc"
