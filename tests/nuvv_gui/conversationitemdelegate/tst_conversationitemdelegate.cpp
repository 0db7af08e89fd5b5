/*
 * Checks how the row delegate lays out, hit-tests, sizes and paints rows. A test sets the
 * delegate's partMask, asks layoutParts for a map of parts keyed by id, and compares the
 * rectangles with fixed numbers, feeds them to hitTest, anchorAt or helpEvent, or uses them to
 * pick the area of a painted image whose pixels it counts. Rows are either built by hand in a
 * local model or looked up in a simulated service that is started once for the class. The mask,
 * the local model and the application's layout direction are shared between tests, so they are put
 * back after each run and a test sets its mask before asking for a layout.
 */
#include "screenshots.h"
#include "support/gui/rowfixture.h"
#include "support/gui/simulatedrows.h"
#include "testmain.h"

#include "activity_v2/conversationitemdelegate.h"
#include "util/fonts.h"
#include "widgets/tooltip.h"

#include <QHelpEvent>
#include <QStandardItemModel>
#include <QTreeView>

using Delegate = ConversationItemDelegate;
using NuvvTest::ConversationRole;
using NuvvTest::pixelAt;
using NuvvTest::SimulatedRows;

namespace {

// The literal coordinates in the tests derive from this size: 276 is 300 less the 24 pixel close
// strip, 295 is 300 less a 5 pixel margin, and 24 is half the height.
const QRect rowRect(0, 0, 300, 48);

// Qt fills in the option's direction from the application when the option is constructed, so build
// a new one after each setLayoutDirection call; one kept from before would still carry the old
// direction.
QStyleOptionViewItem optionFor(const QRect& rect = rowRect)
{
    QStyleOptionViewItem option;
    option.rect = rect;
    option.state = QStyle::State_Enabled;
    return option;
}

// Compared as a list with bits(), which is ascending, so the order of the keys matters as well as
// their values.
QList<int> idsOf(const Delegate::ItemParts& parts)
{
    return parts.keys();
}

// Splits a mask into its single bits in ascending order: 142 gives {2, 4, 8, 128}. Bits above 1024
// are dropped.
QList<int> bits(int mask)
{
    QList<int> ids;
    for (int bit = 1; bit <= 1024; bit <<= 1) {
        if (mask & bit)
            ids.append(bit);
    }
    return ids;
}

QImage paintRow(Delegate* delegate, const QModelIndex& index, QStyle::State extra = {})
{
    const qreal ratio = qApp->devicePixelRatio();
    // Sized in physical pixels, so 600 x 96 at a ratio of 2; with the ratio set on the image as
    // well, the painter still works in the logical coordinates of rowRect.
    QImage image(rowRect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new image holds undefined pixels. The white base also lets tests treat any other colour as
    // something the delegate drew.
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option = optionFor();
    option.state |= extra;
    delegate->paint(&painter, option, index);
    return image;
}

// Takes the area in logical coordinates and scans physical pixels, so counts grow with the device
// pixel ratio. Thresholds in the tests are therefore minimums. The area has to lie inside the
// image.
int countPixels(const QImage& image, const QRectF& area, const std::function<bool(const QColor&)>& match)
{
    const qreal ratio = image.devicePixelRatio();
    // QRectF edges are exclusive while QRect corners are inclusive, hence the - 1: at ratio 1 an
    // area from 276 to 300 scans columns 276 to 299. An empty area scans nothing and counts 0.
    const QRect physical(QPoint(int(area.left() * ratio), int(area.top() * ratio)),
                         QPoint(int(area.right() * ratio) - 1, int(area.bottom() * ratio) - 1));
    int count = 0;
    for (int y = physical.top(); y <= physical.bottom(); ++y) {
        for (int x = physical.left(); x <= physical.right(); ++x) {
            if (match(image.pixelColor(x, y)))
                ++count;
        }
    }
    return count;
}

// White fails on its green and blue, and so does an edge pixel blended half with white, whose
// green is at least 127. Only nearly solid red counts.
bool isRed(const QColor& color)
{
    return color.red() > 200 && color.green() < 60 && color.blue() < 80;
}

} // namespace

class TestConversationItemDelegate : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase rather than with the test object, because the simulated world has to
    // be reset first.
    std::unique_ptr<SimulatedRows> m_sim;
    QStandardItemModel m_model;
    Delegate m_delegate;

    // Puts the row under a new "Chats" header, so the row is a child item and the header is the
    // top-level one. An item has a valid index() only once it is in a model, which is why callers
    // take the index from the returned row. The pointer dies when cleanup() clears the model.
    QStandardItem* addRow(QStandardItem* row)
    {
        NuvvTest::addSection(&m_model, QStringLiteral("Chats"), {row});
        return row;
    }

private slots:
    // Qt Test runs this once before the tests, and a failure here keeps them from running, so they
    // can rely on a started simulation.
    void initTestCase()
    {
        nuvv::sim::resetWorld();
        m_sim = std::make_unique<SimulatedRows>();
        QVERIFY(m_sim->start());
    }
    void cleanupTestCase() { m_sim.reset(); }
    // Qt Test calls this after each data row, also when a failed check has left the test early.
    // That is why the direction is restored here and not at the end of the tests that change it.
    void cleanup()
    {
        m_model.clear();
        m_delegate.partMask = 0;
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // Every mask in use, both directions: the parts laid out, each found by the hit test
    // at its centre, nothing found beside them, and the mirrored pictures.
    void partsPerMask_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<int>("expected");
        // Each pair is a mask and the parts expected from it. The expectation is the mask without
        // bit 1, which belongs to section headers, and without 512, which yields no part for this
        // row: 63 loses 1 and keeps 2 to 32.
        const QList<QPair<int, int>> masks{{1775, 2 | 4 | 8 | 32 | 64 | 128 | 1024},
                                           {63, 2 | 4 | 8 | 16 | 32},
                                           {15, 2 | 4 | 8},
                                           {142, 2 | 4 | 8 | 128},
                                           {262, 2 | 4 | 256},
                                           {1030, 2 | 4 | 1024},
                                           {6, 2 | 4},
                                           {134, 2 | 4 | 128}};
        for (const auto& [mask, expected] : masks) {
            QTest::addRow("%d ltr", mask) << mask << false << expected;
            QTest::addRow("%d rtl", mask) << mask << true << expected;
        }
    }
    void partsPerMask()
    {
        QFETCH(int, mask);
        QFETCH(bool, rtl);
        QFETCH(int, expected);
        const QModelIndex index = addRow(NuvvTest::fullRow(QStringLiteral("anna@talk.zubbapp.example")))->index();
        m_delegate.partMask = mask;
        QApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        const Delegate::ItemParts parts = m_delegate.layoutParts(optionFor(), index);
        QCOMPARE(idsOf(parts), bits(expected));

        for (const Delegate::ItemPart& part : parts) {
            // toAlignedRect rounds outwards, so a part reaching even a fraction of a pixel past
            // the row fails.
            QVERIFY2(rowRect.contains(part.rect.toAlignedRect()), qPrintable(QString::number(part.id)));
            // Where parts overlap (the upper-half time under a centred badge) the lower id wins.
            const QPoint centre = part.rect.center().toPoint();
            int expectedHit = part.id;
            // expectedHit shrinks as the loop goes, so with several parts over the same point it
            // ends at the lowest id, whatever order they come in.
            for (const Delegate::ItemPart& lower : parts) {
                if (lower.id < expectedHit && lower.rect.contains(centre))
                    expectedHit = lower.id;
            }
            QCOMPARE(m_delegate.hitTest(optionFor(), centre, index).id, expectedHit);
        }
        if (parts.contains(Delegate::TimePart)) {
            const QRectF time = parts.value(Delegate::TimePart).rect;
            // The time's own centre may be covered by the badge. Height 7 is just under the time's
            // top at 5 and above a centred badge, which starts at 13.5, so here the time itself
            // has to be found.
            QCOMPARE(m_delegate.hitTest(optionFor(), QPoint(int(time.center().x()), 7), index).id,
                     int(Delegate::TimePart));
        }
        // Between the name and the far side pictures nothing is hit: the texts end 5
        // pixels before them.
        const Delegate::ItemPart name = parts.value(Delegate::NamePart);
        // Two pixels past the end of the name lies inside the 5 pixel gap. In right-to-left the
        // far side is the left, so the step goes the other way.
        const QPoint gap = rtl ? QPoint(int(name.rect.left()) - 2, 4) : QPoint(int(name.rect.right()) + 2, 4);
        QCOMPARE(m_delegate.hitTest(optionFor(), gap, index).id, 0);

        // The avatar keeps its size, 5 pixels from the near edge, centred in height.
        const QRectF avatar = parts.value(Delegate::AvatarPart).rect;
        QCOMPARE(avatar.size(), QSizeF(32, 32));
        // (48 - 32) / 2 = 8.
        QCOMPARE(avatar.top(), 8.0);
        // The check box comes first on the near side: 5 pixels in from the left, flush
        // with the right edge in right-to-left.
        const qreal box = (mask & Delegate::CheckBoxPart) ? parts.value(Delegate::CheckBoxPart).rect.width() : 0;
        // The close strip takes 24 of the 300 pixels at the right in both directions, so the
        // remaining parts are measured from 276 when it is there.
        const qreal right = (mask & Delegate::CloseButtonPart) ? 276 : 300;
        // The two sides are not mirror images when there is a box. A box 16 pixels wide with no
        // close strip would put the avatar's left at 5 + 16 + 5 = 26, but its right in
        // right-to-left at 300 - 5 - 16 = 279, since the box has no margin there.
        if (rtl)
            QCOMPARE(avatar.right(), right - 5 - box);
        else
            QCOMPARE(avatar.left(), 5 + (box > 0 ? box + 5 : 0));
        if (mask & Delegate::CloseButtonPart)
            QCOMPARE(parts.value(Delegate::CloseButtonPart).rect, QRectF(276, 0, 24, 48));
    }

    // Right-to-left mirrors the pictures, the time and the badge inside the room left of
    // the close strip, which itself stays at the right.
    void rightToLeftMirrors()
    {
        const QModelIndex index = addRow(NuvvTest::fullRow(QStringLiteral("anna@talk.zubbapp.example")))->index();
        // The first mask is 255 and has bit 16, which 1775 lacks, so between them the masks ask
        // for each id compared below.
        for (const int mask : {63 | 64 | 128, 1775}) {
            m_delegate.partMask = mask;
            QApplication::setLayoutDirection(Qt::LeftToRight);
            const Delegate::ItemParts ltr = m_delegate.layoutParts(optionFor(), index);
            QApplication::setLayoutDirection(Qt::RightToLeft);
            const Delegate::ItemParts rtl = m_delegate.layoutParts(optionFor(), index);
            const qreal right = (mask & Delegate::CloseButtonPart) ? 276 : 300;
            // The texts, ids 4 and 8, are not compared.
            for (const int id : {2, 16, 32, 64, 128}) {
                if (!ltr.contains(id))
                    continue;
                const QRectF mirrored = ltr.value(id).rect;
                // Reflects about the room that is left: with right at 276, a part from 5 to 37
                // moves to 276 - 37 = 239 and ends at 271, again 5 pixels from the edge.
                QCOMPARE(rtl.value(id).rect,
                         QRectF(right - mirrored.right(), mirrored.top(), mirrored.width(), mirrored.height()));
            }
            // A missing close part gives an empty rectangle on both sides, so this holds for
            // either mask.
            QCOMPARE(rtl.value(Delegate::CloseButtonPart).rect, ltr.value(Delegate::CloseButtonPart).rect);
        }
    }

    void sectionHeaders_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("height");
        QTest::addColumn<QList<int>>("parts");
        QTest::newRow("with header bit") << 63 << 25 << QList<int>{1};
        // 262 is 256 + 4 + 2, without bit 1. The header row then keeps a height of 1 pixel, not 0.
        QTest::newRow("without") << 262 << 1 << QList<int>{};
    }
    void sectionHeaders()
    {
        QFETCH(int, mask);
        QFETCH(int, height);
        QFETCH(QList<int>, parts);
        QStandardItem* header = NuvvTest::addSection(&m_model, QStringLiteral("Contacts"), {NuvvTest::fullRow("a")});
        m_delegate.partMask = mask;
        QCOMPARE(m_delegate.sectionHeaderHeight(), height);
        QCOMPARE(m_delegate.sizeHint(optionFor(), header->index()).height(), height);
        // The height of an ordinary row does not depend on the header bit.
        QCOMPARE(m_delegate.sizeHint(optionFor(), header->child(0)->index()).height(), 48);
        const Delegate::ItemParts laidOut = m_delegate.layoutParts(optionFor(QRect(0, 0, 300, height)), header->index());
        // An empty list asks only that the header part is missing; other parts would not fail the
        // test.
        if (parts.isEmpty())
            QVERIFY(!laidOut.contains(Delegate::SectionHeaderPart));
        else
            QCOMPARE(idsOf(laidOut), parts);
    }

    // Unread rows trade the time for the badge; a private session shows a dot below its
    // time. The chat and the session come from the simulated service.
    void timeAndBadge_data()
    {
        QTest::addColumn<QString>("simulated"); // the row's JID in the conversation model; a made row when empty
        QTest::addColumn<int>("section");
        QTest::addColumn<qulonglong>("unread");
        QTest::addColumn<qreal>("timeHeight");
        QTest::addColumn<QRectF>("badgeBand"); // top and height of the badge; no badge when empty
        QTest::addColumn<bool>("dot");
        QTest::newRow("read") << QString() << 0 << qulonglong(0) << 38.0 << QRectF() << false;
        // The time gives up half its height, 38 to 19. The badge is 21 high and centred in the
        // row: 24 - 10.5 = 13.5.
        QTest::newRow("unread chat") << SimulatedRows::anna << int(ConversationModel::ChatsSection) << qulonglong(3)
                                     << 19.0 << QRectF(0, 24 - 10.5, 0, 21) << false;
        // The time ends at 5 + 19 = 24, so a dot starting at 25 sits directly below it.
        QTest::newRow("private session") << SimulatedRows::dora << int(ConversationModel::PrivateSessionsSection)
                                         << qulonglong(1) << 19.0 << QRectF(0, 25, 0, 10) << true;
        // The highest unsigned 64-bit value: a conversion through a signed or narrower type
        // anywhere on the way would change it.
        QTest::newRow("largest count") << QString() << 0 << qulonglong(18446744073709551615ULL) << 19.0
                                       << QRectF(0, 13.5, 0, 21) << false;
    }
    void timeAndBadge()
    {
        QFETCH(QString, simulated);
        QFETCH(int, section);
        QFETCH(qulonglong, unread);
        QFETCH(qreal, timeHeight);
        QFETCH(QRectF, badgeBand);
        QFETCH(bool, dot);
        // For a made row this lookup's result is replaced below.
        QModelIndex index = m_sim->row(simulated, section);
        if (simulated.isEmpty()) {
            QStandardItem* row = addRow(NuvvTest::fullRow(QStringLiteral("anna@talk.zubbapp.example")));
            row->setData(unread, ConversationRole::UnreadCountRole);
            index = row->index();
        }
        QVERIFY(index.isValid());
        // Confirms that the row really carries the data the case is about before its layout is
        // judged. The dot column doubles as the expected private session flag.
        QCOMPARE(index.data(ConversationRole::UnreadCountRole).toULongLong(), unread);
        QCOMPARE(index.data(ConversationRole::PrivateSessionRole).toBool(), dot);
        m_delegate.partMask = 1775;
        const Delegate::ItemParts parts = m_delegate.layoutParts(optionFor(), index);
        // Closable rows keep the close strip free.
        const qreal farEdge = index.data(ConversationRole::ClosableRole).toBool() ? 271 : 295;
        const QRectF time = parts.value(Delegate::TimePart).rect;
        QCOMPARE(time.height(), timeHeight);
        QCOMPARE(time.top(), 5.0);
        QCOMPARE(time.right(), farEdge);
        // isNull is true only when both width and height are 0. The bands have no width but do
        // have a height, so they are not null, whereas isEmpty would be true for each of them.
        QCOMPARE(parts.contains(Delegate::UnreadBadgePart), !badgeBand.isNull());
        if (!badgeBand.isNull()) {
            const QRectF badge = parts.value(Delegate::UnreadBadgePart).rect;
            QCOMPARE(badge.top(), badgeBand.top());
            QCOMPARE(badge.height(), badgeBand.height());
            QCOMPARE(badge.right(), farEdge);
            // The name never runs under the badge.
            QVERIFY(parts.value(Delegate::NamePart).rect.right() <= badge.left() - 5);
        }

        const QImage image = paintRow(&m_delegate, index);
        if (badgeBand.isNull()) {
            QCOMPARE(countPixels(image, time, isRed), 0);
            return;
        }
        const QRectF badge = parts.value(Delegate::UnreadBadgePart).rect;
        // Sampled 3 pixels in, past the blended edge pixels.
        QVERIFY(isRed(pixelAt(image, QPointF(badge.left() + 3, badge.center().y()))));
        const auto white = [](const QColor& c) { return c == Qt::white; };
        // A dot is red all through; a badge carries its white number.
        QCOMPARE(countPixels(image, badge.adjusted(2, 2, -2, -2), white) == 0, dot);
    }

    // A birthday today, as the service's profile tells it.
    void birthdayRow()
    {
        const QModelIndex index = m_sim->row(SimulatedRows::carl, ConversationModel::BirthdaysSection);
        QCOMPARE(index.data(ConversationRole::DetailsRole).toString(), QStringLiteral("Send a birthday message!"));
        m_delegate.partMask = 1775;
        const Delegate::ItemParts parts = m_delegate.layoutParts(optionFor(), index);
        // The same mask gives chat rows a time and unread ones a badge, so their absence here
        // comes from the row and not from the mask.
        QVERIFY(!parts.contains(Delegate::TimePart));
        QVERIFY(!parts.contains(Delegate::UnreadBadgePart));
        const Delegate::ItemPart cake = parts.value(Delegate::BirthdayIconPart);
        const Delegate::ItemPart second = parts.value(Delegate::DetailsPart);
        QCOMPARE(cake.rect.size(), QSizeF(12, 12));
        // Pixmap sizes are physical: 24 x 24 at a ratio of 2, while the part's rectangle stays 12
        // x 12.
        QCOMPARE(cake.pixmap.size(), QSize(12, 12) * qApp->devicePixelRatio());
        // 12 pixels of picture and a gap of 5.
        QCOMPARE(second.rect.left(), cake.rect.left() + 17);
        QCOMPARE(second.rect.top(), cake.rect.top());
        const Delegate::ItemPart close = parts.value(Delegate::CloseButtonPart);
        QCOMPARE(close.rect, QRectF(276, 0, 24, 48));
        QCOMPARE(close.pixmap.size(), QSize(24, 24) * qApp->devicePixelRatio());

        const QImage image = paintRow(&m_delegate, index);
        QVERIFY(countPixels(image, cake.rect, [](const QColor& c) { return c != Qt::white; }) > 20);
        // The strip is 48 high but its picture only 24, so it is looked for centred, from (48 -
        // 24) / 2 = 12 down to 36.
        QVERIFY(countPixels(image, QRectF(276, 12, 24, 24), [](const QColor& c) { return c != Qt::white; }) > 20);
    }

    // The fills: a contact request's own background (a request from the simulated
    // service), the selection over it, and the search highlight on the first occurrence only.
    void fills()
    {
        const QModelIndex request = m_sim->row(SimulatedRows::ben, ConversationModel::ContactRequestsSection);
        QVERIFY(request.isValid());
        m_delegate.partMask = 63;
        // This point has to stay clear of texts and pictures, so that the pixel there shows the
        // fill alone.
        const QPointF empty(200, 40);
        QCOMPARE(pixelAt(paintRow(&m_delegate, request), empty), QColor(0x64, 0xCB, 0xFD));
        QCOMPARE(pixelAt(paintRow(&m_delegate, request, QStyle::State_Selected), empty), QColor(0xeb, 0xf5, 0xf9));
        // The border lines at the top and bottom edges.
        QCOMPARE(pixelAt(paintRow(&m_delegate, request), QPointF(150, 0)), QColor(0xED, 0xED, 0xED));
        QCOMPARE(pixelAt(paintRow(&m_delegate, request, QStyle::State_Selected), QPointF(150, 47)),
                 QColor(0x44, 0xae, 0xe3));
        // Black text on the request fill.
        const QRectF requestName = m_delegate.layoutParts(optionFor(), request).value(Delegate::NamePart).rect;
        // The request fill has a lightness of (100 + 253) / 2 = 176, far above 40, so only dark
        // text is counted.
        QVERIFY(countPixels(paintRow(&m_delegate, request), requestName,
                            [](const QColor& c) { return c.lightness() < 40; })
                > 5);

        QStandardItem* row = addRow(NuvvTest::fullRow(QStringLiteral("anna@talk.zubbapp.example")));
        const QRectF name = m_delegate.layoutParts(optionFor(), row->index()).value(Delegate::NamePart).rect;
        // "Annabelle" begins with the searched letters too, which provides the second occurrence
        // that has to stay unlit. The search text in capitals shows that matching ignores case.
        row->setData(QStringLiteral("Anna Annabelle"), ConversationRole::NameRole);
        row->setData(QStringLiteral("ANNA"), ConversationRole::SearchTextRole);
        const QImage image = paintRow(&m_delegate, row->index());
        const auto highlight = [](const QColor& c) { return c == QColor(0xFE, 0xE8, 0x34); };
        // Has to be the font the name is painted in, or the computed end of the first word would
        // not match the picture.
        const QFontMetricsF metrics(Fonts::normal9());
        const qreal firstEnd = name.left() + metrics.horizontalAdvance(QStringLiteral("Anna"));
        QVERIFY(countPixels(image, QRectF(QPointF(name.left(), name.top()), QPointF(firstEnd, name.bottom())), highlight)
                > 10);
        // Starting 2 pixels later keeps rounding at the end of the first highlight out of the
        // count.
        QCOMPARE(countPixels(image, QRectF(QPointF(firstEnd + 2, name.top()), name.bottomRight()), highlight), 0);
    }

    // Only a second line the client built (role 283) is HTML; other users' text stays
    // plain, links and all, and never reports a link.
    void linksOnlyInClientText_data()
    {
        QTest::addColumn<bool>("marked");
        QTest::addColumn<int>("mask");
        QTest::addColumn<QString>("link");
        QTest::newRow("marked") << true << 1775 << QStringLiteral("zubb://profile");
        QTest::newRow("unmarked") << false << 1775 << QString();
        // 142 is 128 + 8 + 4 + 2: the second line is laid out, but without bit 1 even marked text
        // yields no link.
        QTest::newRow("marked without header bit") << true << 142 << QString();
    }
    void linksOnlyInClientText()
    {
        QFETCH(bool, marked);
        QFETCH(int, mask);
        QFETCH(QString, link);
        QStandardItem* row = addRow(NuvvTest::fullRow(QStringLiteral("anna@talk.zubbapp.example")));
        row->setData(QStringLiteral("<a href=\"zubb://profile\">Open profile</a> of Anna"), ConversationRole::DetailsRole);
        row->setData(marked, ConversationRole::HtmlDetailsRole);
        m_delegate.partMask = mask;
        const Delegate::ItemPart second = m_delegate.layoutParts(optionFor(), row->index()).value(Delegate::DetailsPart);
        // Four pixels in at half height lands on the linked words at the start of the line; the
        // opposite corner, checked next, lies beyond them.
        QCOMPARE(m_delegate.anchorAt(second, second.rect.topLeft() + QPointF(4, second.rect.height() / 2), row->index()),
                 link);
        QVERIFY(m_delegate.anchorAt(second, second.rect.bottomRight() - QPointF(1, 1), row->index()).isEmpty());
    }

    // Outside text with markup is drawn as its characters: more ink than the words alone.
    void markupIsDrawnLiterally_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("words");
        QTest::newRow("bold") << QStringLiteral("<b>Hi</b>") << QStringLiteral("Hi");
        QTest::newRow("unbalanced") << QStringLiteral("<a href=\"x\"><i>Hi") << QStringLiteral("Hi");
        // The tag has no words of its own, so a single dot serves as the text with little ink.
        QTest::newRow("image") << QStringLiteral("<img src=\"file:///etc/passwd\">") << QString(".");
    }
    void markupIsDrawnLiterally()
    {
        QFETCH(QString, text);
        QFETCH(QString, words);
        QStandardItem* row = addRow(NuvvTest::fullRow(QStringLiteral("anna@talk.zubbapp.example")));
        m_delegate.partMask = 15;
        // Changes the row and lays it out again for each text, so the area counted belongs to the
        // text being painted. The row keeps the last text it was given.
        const auto ink = [&](const QString& shown, int role) {
            row->setData(shown, role);
            const QRectF area = m_delegate.layoutParts(optionFor(), row->index()).value(role == ConversationRole::NameRole ? 4 : 8).rect;
            return countPixels(paintRow(&m_delegate, row->index()), area, [](const QColor& c) { return c.lightness() < 200; });
        };
        // The margin of 20 pixels asks for clearly more ink, so a slight difference such as bolder
        // strokes is not meant to pass for the extra characters.
        for (const int role : {int(ConversationRole::DetailsRole), int(ConversationRole::NameRole)})
            QVERIFY2(ink(text, role) > ink(words, role) + 20, qPrintable(QString::number(role)));
    }

    // A name others chose paints as its plain characters on one line, the row around it
    // as ever: a direction override does not turn it, a line break does not split it.
    void hostileNamePaintsAsOneRow()
    {
        QStandardItem* row = addRow(NuvvTest::fullRow(QStringLiteral("trip@conference.talk.zubbapp.example")));
        m_delegate.partMask = 63;
        // The reference picture: the same letters with the override left out and a space where the
        // line break will be.
        row->setData(QStringLiteral("Trip exe.gnp second"), ConversationRole::NameRole);
        const QImage plain = paintRow(&m_delegate, row->index());
        // U+202E makes the text after it run right to left, so "exe.gnp" would read as "png.exe"
        // if it took effect.
        row->setData(QStringLiteral("Trip \u202Eexe.gnp\nsecond"), ConversationRole::NameRole);
        // Compares the whole image, so a change anywhere in the row fails, not just in the name.
        QCOMPARE(paintRow(&m_delegate, row->index()), plain);
    }

    // Tooltips: the row's own text, the level and status texts over their pictures,
    // none over a header; all of it escaped, since names come from other users.
    void tooltips_data()
    {
        QTest::addColumn<int>("part");
        QTest::addColumn<QString>("shown");
        QTest::newRow("name") << int(Delegate::NamePart) << QStringLiteral("&lt;b&gt;Anna&lt;/b&gt;");
        QTest::newRow("level badge") << int(Delegate::LevelBadgePart) << QStringLiteral("Level 3");
        QTest::newRow("status icon") << int(Delegate::StatusIconPart) << QStringLiteral("Verified");
        // An empty text means that no tooltip is expected and helpEvent has to return false.
        QTest::newRow("plain second line") << int(Delegate::DetailsPart) << QString();
    }
    void tooltips()
    {
        QFETCH(int, part);
        QFETCH(QString, shown);
        QStandardItem* row = addRow(NuvvTest::fullRow(QStringLiteral("anna@talk.zubbapp.example")));
        row->setData(QStringLiteral("<b>Anna</b>"), Qt::ToolTipRole);
        m_delegate.partMask = 63;
        // Has no model; it only gives the event a widget and a global position.
        QTreeView view;
        const QPointF centre = m_delegate.layoutParts(optionFor(), row->index()).value(part).rect.center();
        // The tooltip instance is shared, and a failed check in an earlier run skips the hideText
        // at the end, so old text is removed first.
        ToolTip::hideText();
        // The row's rectangle starts at (0, 0), so a position in the row serves as the position in
        // the view too.
        QHelpEvent event(QEvent::ToolTip, centre.toPoint(), view.mapToGlobal(centre.toPoint()));
        QCOMPARE(m_delegate.helpEvent(&event, &view, optionFor(), row->index()), !shown.isEmpty());
        if (!shown.isEmpty()) {
            QVERIFY(ToolTip::instance());
            QCOMPARE(ToolTip::instance()->text(), shown);
        }
        ToolTip::hideText();
    }

    // Rows without any roles and null pictures: nothing laid out that is not there.
    void rowsWithoutRoles()
    {
        // The two picture roles are set but hold null pixmaps, a different case from roles that
        // are missing, like the name here.
        auto* bare = new QStandardItem;
        bare->setData(QPixmap(), ConversationRole::AvatarRole);
        bare->setData(QPixmap(), ConversationRole::LevelIconRole);
        addRow(bare);
        // The same eight masks as in partsPerMask_data; a mask added there belongs here too.
        for (const int mask : {1775, 63, 15, 142, 262, 1030, 6, 134}) {
            m_delegate.partMask = mask;
            const Delegate::ItemParts parts = m_delegate.layoutParts(optionFor(), bare->index());
            QVERIFY(!parts.contains(Delegate::AvatarPart));
            QVERIFY(!parts.contains(Delegate::NamePart));
            QVERIFY(!parts.contains(Delegate::LevelBadgePart));
            QVERIFY(!parts.contains(Delegate::UnreadBadgePart));
            // The images are not looked at: painting just has to get through with nothing to draw,
            // for the row and then for its section header, which is the model's first top-level
            // item.
            paintRow(&m_delegate, bare->index());
            paintRow(&m_delegate, m_model.index(0, 0));
        }
    }
};

NUVV_TEST_MAIN(TestConversationItemDelegate)
#include "tst_conversationitemdelegate.moc"
