/*
 * Drives the notification feed's view and delegate with a plain QStandardItemModel in place of the
 * feed's own model. A test fills the model through row(), shows the view, and then asks partsOf()
 * where the delegate puts the parts of a row. Those rectangles become the targets of synthetic
 * mouse events, and signal spies on the delegate tell what the events caused. Showing comes before
 * measuring, because the row rectangles are read from the laid-out view. Model, view and delegate
 * are built afresh around each test run.
 */
#include "testmain.h"

#include "screenshots.h"

#include "home/myzubbdelegate.h"
#include "home/myzubbview.h"

#include "models/myzubbmodel.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QScrollBar>

#include <memory>

namespace {

using Part = MyZubbDelegate::Part;
// Width of the view in logical pixels. The viewport inside can be narrower, so the checks compare
// against viewportWidth() instead.
constexpr int viewWidth = 334;
// Stored as the user of each row that row() builds, and expected back as the first argument of the
// avatar, link click and add-contact signals.
const QString jid = QStringLiteral("ann@talk.zubbapp.example");

// Builds a picture with twice as many pixels as its logical size: 32x32 becomes 64x64 pixels at
// ratio 2. A layout that took the raw pixel size would come out double and fail
// picturesKeepTheirLogicalSize().
QPixmap picture(const QSize& logical, const QColor& color)
{
    QPixmap pixmap(logical * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(color);
    return pixmap;
}

struct RowData
{
    // Each argument has a default, so row({42}) means id 42, type 1 and null texts. The flags
    // below are no constructor arguments and are set afterwards.
    RowData(qlonglong id = 1, int type = 1, const QString& title = QString(), const QString& body = QString())
        : id(id)
        , type(type)
        , title(title)
        , body(body)
    {
    }

    // Ends up in CreatedRole, and is the value removeNotification() hands back when the row is
    // closed.
    qlonglong id;
    int type;
    QString title;
    QString body;
    // When avatar or feather is false, its picture roles stay unset instead of holding a null
    // picture.
    bool avatar = false;
    bool feather = false;
    bool contact = false;
    bool pending = false;
};

// Returns an item the caller owns until appendRow() passes it to the model.
QStandardItem* row(const RowData& data)
{
    auto* item = new QStandardItem;
    item->setData(data.id, MyZubbModel::CreatedRole);
    item->setData(data.type, MyZubbModel::TypeRole);
    item->setData(data.title, MyZubbModel::TitleRole);
    item->setData(data.body, MyZubbModel::BodyRole);
    item->setData(jid, MyZubbModel::UserRole);
    item->setData(data.contact, MyZubbModel::IsContactRole);
    item->setData(data.pending, MyZubbModel::IsPendingRole);
    // Set even for rows without a feather: rowWithoutPartsStillCloses() shows that a level name
    // with no level picture yields no part.
    item->setData(QStringLiteral("gold"), MyZubbModel::LevelRole);
    if (data.avatar) {
        item->setData(picture(QSize(32, 32), Qt::darkCyan), MyZubbModel::AvatarRole);
        // The logical size travels beside the picture, since the pixmap itself counts 64x64
        // pixels.
        item->setData(QSize(32, 32), MyZubbModel::AvatarSizeRole);
    }
    if (data.feather) {
        item->setData(picture(QSize(14, 14), QColor("#ffc44c")), MyZubbModel::LevelPixmapRole);
        item->setData(QSize(14, 14), MyZubbModel::LevelPixmapSizeRole);
    }
    return item;
}

} // namespace

// Qt Test runs a slot once for each row added by the slot of the same name ending in _data, and
// runs init() and cleanup() around each of those runs too.
class TestMyZubbFeed : public QObject
{
    Q_OBJECT

private slots:
    // A QSignalSpy keeps arguments as variants, so the type is registered before any spy watches a
    // signal that carries an index.
    void initTestCase() { qRegisterMetaType<QModelIndex>(); }

    void init()
    {
        m_model = std::make_unique<QStandardItemModel>();
        m_view = std::make_unique<MyZubbView>();
        // setItemDelegate() takes no ownership, and this class never deletes the delegate:
        // m_delegate is a borrowed pointer, good only as long as the current view.
        m_delegate = new MyZubbDelegate(m_view.get());
        m_view->setItemDelegate(m_delegate);
        m_view->setModel(m_model.get());
        // The height matters to dismissalKeepsTheRowsInPlace(), which needs the fifth row from the
        // top to still begin inside the viewport.
        m_view->resize(viewWidth, 400);
    }

    void cleanup()
    {
        // The view goes before the model it shows. m_delegate keeps its old value until the next
        // init() and must not be used in between.
        m_view.reset();
        m_model.reset();
        // The direction is application-wide, and a failed check leaves the test early, so it is
        // put back here, where it also happens after a failure.
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // A row with neither texts nor pictures still lays out its close button, and closing it
    // reports the row's CreatedRole value.
    void rowWithoutPartsStillCloses()
    {
        m_model->appendRow(row({42}));
        showView();
        const MyZubbDelegate::Parts parts = partsOf(0);
        QCOMPARE(parts.keys(), QList<int>{MyZubbDelegate::ClosePart});
        // The spy has to exist before the click, since it records only what is emitted from then
        // on.
        QSignalSpy removed(m_delegate, &MyZubbDelegate::removeNotification);
        click(parts[MyZubbDelegate::ClosePart].rect.center());
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first().first().toLongLong(), 42);
    }

    // The four rows are the whole truth table of contact and pending. When both are true, pending
    // decides the text.
    void contactRequestStates_data()
    {
        QTest::addColumn<bool>("contact");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        QTest::newRow("waiting") << false << true << "Waiting for approval" << QColor(Qt::gray);
        QTest::newRow("waiting beats contact") << true << true << "Waiting for approval" << QColor(Qt::gray);
        QTest::newRow("added") << true << false << "Added to your Contacts" << QColor(Qt::gray);
        QTest::newRow("send") << false << false << "Send Contact Request" << QColor("#df0074");
    }

    void contactRequestStates()
    {
        QFETCH(bool, contact);
        QFETCH(bool, pending);
        QFETCH(QString, text);
        QFETCH(QColor, color);
        // Types 4 and 32 both offer the contact request, so each state is checked on two rows, 0
        // and 1.
        for (int type : {4, 32}) {
            RowData data{7, type, QStringLiteral("Ann"), QStringLiteral("joined")};
            data.contact = contact;
            data.pending = pending;
            m_model->appendRow(row(data));
        }
        // The counterexample in row 2: type 1 must not show a request at all.
        m_model->appendRow(row({8, 1, QStringLiteral("Other type")}));
        showView();
        QVERIFY(!partsOf(2).contains(MyZubbDelegate::RequestTextPart));

        // True only for the "send" data row; in the other three the text is a mere statement and
        // must not react.
        const bool enabled = !contact && !pending;
        QSignalSpy added(m_delegate, &MyZubbDelegate::addContactClicked);
        QSignalSpy hovered(m_delegate, &MyZubbDelegate::linkHovered);
        for (int rowNumber : {0, 1}) {
            // Taken before the pointer moves, so this is the resting look. The part is fetched
            // again after the move, because the layout depends on what is hovered.
            const Part request = partsOf(rowNumber)[MyZubbDelegate::RequestTextPart];
            QCOMPARE(request.text, text);
            QCOMPARE(request.color, color);
            QVERIFY(!request.font.underline());
            QVERIFY(partsOf(rowNumber).contains(MyZubbDelegate::RequestIconPart));
            move(rowNumber, request.rect.center());
            // The signal comes for disabled text too, then with an empty string, so last() has an
            // entry to read in each state.
            QCOMPARE(hovered.last().at(1).toString(), enabled ? text : QString());
            // The hovered, enabled text turns blue and underlined.
            const Part hoveredRequest = partsOf(rowNumber)[MyZubbDelegate::RequestTextPart];
            QCOMPARE(hoveredRequest.font.underline(), enabled);
            QCOMPARE(hoveredRequest.color, enabled ? QColor("#3f48cc") : color);
            click(request.rect.center());
        }
        // One click on each of the two rows gives two signals when enabled, none otherwise.
        QCOMPARE(added.count(), enabled ? 2 : 0);
        // With disabled text the delegate still answers true to the release: it takes the event
        // but emits nothing, which the repeated count below confirms.
        if (enabled)
            QCOMPARE(added.first().first().toString(), jid);
        else
            QVERIFY(release(0, partsOf(0)[MyZubbDelegate::RequestTextPart].rect.center()));
        QCOMPARE(added.count(), enabled ? 2 : 0);
    }

    void longTitleStopsBeforeClose_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("left to right") << Qt::LeftToRight;
        QTest::newRow("right to left") << Qt::RightToLeft;
    }

    void longTitleStopsBeforeClose()
    {
        QFETCH(Qt::LayoutDirection, direction);
        // Set before the view is shown, so that the first layout is already mirrored.
        QApplication::setLayoutDirection(direction);
        RowData data{3, 1, QStringLiteral("A title far too long to fit in one row of the card, going on and on")};
        data.avatar = true;
        m_model->appendRow(row(data));
        showView();
        const MyZubbDelegate::Parts parts = partsOf(0);
        const Part title = parts[MyZubbDelegate::TitlePart];
        const Part close = parts[MyZubbDelegate::ClosePart];
        const Part avatar = parts[MyZubbDelegate::AvatarPart];
        const QChar ellipsis(0x2026);
        // Parts are QRectF, whose right() is left() plus width(), so touching parts share one
        // value. In a viewport 334 wide, the 16 wide close button spans 313 to 329 and the title
        // ends at 313. Mirrored, the button spans 5 to 21 and the title starts at 21.
        if (direction == Qt::LeftToRight) {
            QVERIFY(title.text.endsWith(ellipsis));
            QCOMPARE(title.rect.right(), close.rect.left());
            QCOMPARE(title.rect.left(), avatar.rect.right());
            QCOMPARE(close.rect.right(), viewportWidth() - 5.0);
        } else {
            // Mirrored, the close button lies left of the title, so the text is cut at that end
            // and the ellipsis becomes its first character.
            QVERIFY(title.text.startsWith(ellipsis));
            QCOMPARE(title.rect.left(), close.rect.right());
            QCOMPARE(title.rect.right(), avatar.rect.left());
            QCOMPARE(close.rect.left(), 5.0);
        }
        // Measured with the part's own font, since another font could make a fitting text seem too
        // wide or hide an overflow.
        QVERIFY(QFontMetricsF(title.font).horizontalAdvance(title.text) <= title.rect.width());
    }

    void avatarThenEmptySpaceExitsOnce()
    {
        RowData data{5, 1, QStringLiteral("Ann")};
        data.avatar = true;
        m_model->appendRow(row(data));
        showView();
        QSignalSpy entered(m_delegate, &MyZubbDelegate::avatarEntered);
        QSignalSpy exited(m_delegate, &MyZubbDelegate::avatarExited);
        const QRectF avatar = partsOf(0)[MyZubbDelegate::AvatarPart].rect;
        move(0, avatar.center());
        // Three pixels off the centre is still inside the 32x32 avatar, so this second move must
        // not count as another entry.
        move(0, avatar.center() + QPointF(3, 3));
        QCOMPARE(entered.count(), 1);
        QCOMPARE(entered.first().first().toString(), jid);
        QCOMPARE(exited.count(), 0);

        // Halfway across and just above the row's lower edge, away from the avatar. The second
        // move there must not repeat the exit.
        const QPointF empty(viewportWidth() / 2.0, rowRect(0).bottom() - 2);
        move(0, empty);
        move(0, empty + QPointF(4, 0));
        QCOMPARE(exited.count(), 1);
        QCOMPARE(exited.first().first().toString(), jid);
    }

    void plainTextAndRightClickEmitNothing()
    {
        const QString link = QStringLiteral("https://zubbapp.example/news");
        m_model->appendRow(row({6, 1, QStringLiteral("News"),
                                QStringLiteral("Plain words first, then <a href=\"%1\">the link</a>").arg(link)}));
        showView();
        QSignalSpy clicked(m_delegate, &MyZubbDelegate::linkClicked);
        QSignalSpy hovered(m_delegate, &MyZubbDelegate::linkHovered);
        const QRectF body = partsOf(0)[MyZubbDelegate::BodyPart].rect;
        // A few pixels into the body, over its first words and well before the link.
        const QPointF plain = body.topLeft() + QPointF(4, 4);
        move(0, plain);
        // Hovering plain text does emit once, with an empty link; it is the click signal that has
        // to stay silent.
        QCOMPARE(hovered.count(), 1);
        QCOMPARE(hovered.last().at(1).toString(), QString());
        // The release is answered with true although no link was hit, unlike the right button
        // further down, which is refused.
        QVERIFY(release(0, plain));
        click(plain);
        QCOMPARE(clicked.count(), 0);

        QSignalSpy removed(m_delegate, &MyZubbDelegate::removeNotification);
        const QPointF close = partsOf(0)[MyZubbDelegate::ClosePart].rect.center();
        QVERIFY(!release(0, close, Qt::RightButton));
        click(close, Qt::RightButton);
        QCOMPARE(removed.count(), 0);

        // The link sits at the end of the one-line body.
        const QFontMetricsF metrics(partsOf(0)[MyZubbDelegate::BodyPart].font);
        // Measuring the text up to "th" gives a point inside the link's first word, "the". This
        // holds only while the body fits on one line and is drawn in the part's font.
        const QPointF onLink = body.topLeft()
                               + QPointF(metrics.horizontalAdvance(QStringLiteral("Plain words first, then th")), 6);
        move(0, onLink);
        QCOMPARE(hovered.last().at(1).toString(), link);
        click(onLink);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first(), (QVariantList{jid, link}));
    }

    // The pictures hold 64x64 and 28x28 pixels, yet their parts must measure 32x32 and 14x14.
    void picturesKeepTheirLogicalSize()
    {
        RowData data{9, 1, QStringLiteral("Ann"), QStringLiteral("Body")};
        data.avatar = true;
        data.feather = true;
        m_model->appendRow(row(data));
        showView();
        const MyZubbDelegate::Parts parts = partsOf(0);
        QCOMPARE(parts[MyZubbDelegate::AvatarPart].rect.size(), QSizeF(32, 32));
        QCOMPARE(parts[MyZubbDelegate::FeatherPart].rect.size(), QSizeF(14, 14));
        QCOMPARE(parts[MyZubbDelegate::ClosePart].rect.size(), QSizeF(16, 16));
        // The feather sits under the title, the body beside the feather.
        QCOMPARE(parts[MyZubbDelegate::FeatherPart].rect.top(), parts[MyZubbDelegate::TitlePart].rect.bottom());
        QCOMPARE(parts[MyZubbDelegate::BodyPart].rect.left(), parts[MyZubbDelegate::FeatherPart].rect.right() + 5);
        // The avatar alone is 32 high; the row has to leave at least 10 more.
        QVERIFY(rowRect(0).height() >= 42);
    }

    void damagedRowsAreLaidOut_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("malformed html") << "<b><i>unclosed <a href=\"https://x.example/\"><table><tr><td>cell</b>";
        // Five characters repeated 20480 times make 102400, the same length as the single word
        // below. This one can wrap at its spaces; the other offers no place to break.
        QTest::newRow("100 kB of text") << QStringLiteral("word ").repeated(20 * 1024);
        QTest::newRow("one word of 100 kB") << QString(100 * 1024, QLatin1Char('w'));
    }

    void damagedRowsAreLaidOut()
    {
        QFETCH(QString, body);
        // No roles at all: only the close button.
        m_model->appendRow(new QStandardItem);
        // Type 4 adds the contact request to the layout, so the damaged body is laid out together
        // with the other parts.
        m_model->appendRow(row({1, 4, QStringLiteral("Title"), body}));
        showView();
        QCOMPARE(partsOf(0).keys(), QList<int>{MyZubbDelegate::ClosePart});
        QVERIFY(rowRect(1).height() > 0);
        // The check that matters for the unbreakable word: it must not push the body wider than
        // the viewport.
        QVERIFY(partsOf(1)[MyZubbDelegate::BodyPart].rect.width() <= viewportWidth());
        // Rendering into an image runs the painting code at once; the test asks only that it gets
        // through the damaged rows.
        QImage image(m_view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        m_view->viewport()->render(&image);
        QSignalSpy removed(m_delegate, &MyZubbDelegate::removeNotification);
        click(partsOf(0)[MyZubbDelegate::ClosePart].rect.center());
        QCOMPARE(removed.count(), 1);
        // An item without CreatedRole gives an invalid variant, which converts to 0, so closing
        // such a row reports id 0.
        QCOMPARE(removed.first().first().toLongLong(), 0);
    }

    void overlayShowsFetchingThenEmpty()
    {
        // isVisible() is false for any child of a hidden window, so the view must be on screen
        // before the spinner is checked.
        showView();
        // The labels are looked up by object name; renaming one in the view makes the lookup
        // return null here.
        auto* status = m_view->findChild<QLabel*>(QStringLiteral("statusLabel"));
        auto* spinner = m_view->findChild<QLabel*>(QStringLiteral("spinnerLabel"));
        m_view->showFetching();
        QCOMPARE(status->text(), QStringLiteral("Fetching, please wait..."));
        QVERIFY(spinner->isVisible());
        // The model is still empty at this point, which is what leads to the text about no
        // notifications.
        m_view->showFetchResult();
        QCOMPARE(status->text(), QStringLiteral("You have no recent notifications"));
        QVERIFY(!spinner->isVisible());
        // Inserting a row is enough to hide the overlay; the view is not told separately.
        m_model->appendRow(row({1}));
        QVERIFY(!m_view->findChild<QWidget*>(QStringLiteral("fetchOverlay"))->isVisible());
    }

    // Rows of several heights, scrolled to the top, into the middle (a row cut at the top) and
    // to the end; a row dismissed at each place of the view: the rows before it stay where they
    // were, the rows after it move up by its height, also at the end of the list.
    void dismissalKeepsTheRowsInPlace_data()
    {
        QTest::addColumn<int>("scroll");
        QTest::addColumn<int>("shownRow");
        // Three scroll positions times five rows make fifteen cases. 100000 lies past the end on
        // purpose and is cut to the scroll bar's maximum.
        for (const int scroll : {0, 130, 100000}) {
            for (int shownRow = 0; shownRow < 5; ++shownRow)
                QTest::addRow("scrolled %d, row %d of the view", scroll, shownRow) << scroll << shownRow;
        }
    }

    void dismissalKeepsTheRowsInPlace()
    {
        QFETCH(int, scroll);
        QFETCH(int, shownRow);
        // The bodies run from 1 to 30 words in a scattered order: row 0 gets 1, row 1 gets 8, row
        // 4 gets 29, row 5 gets 6. That gives neighbours different heights, so moving a row by the
        // wrong height shows.
        for (int i = 0; i < 14; ++i) {
            RowData data{100 + i, i % 3 == 0 ? 4 : 64, QStringLiteral("Row %1").arg(i),
                         QStringLiteral("body ").repeated(1 + (i * 7) % 30)};
            data.avatar = true;
            m_model->appendRow(row(data));
        }
        // As the card's model does.
        connect(m_delegate, &MyZubbDelegate::removeNotification, m_model.get(), [this](qlonglong id) {
            // The ids 100 to 113 are unique, so one hit is enough. The signal carries an id and
            // not a row number, hence the search.
            const QModelIndexList hits =
                m_model->match(m_model->index(0, 0), MyZubbModel::CreatedRole, id, 1, Qt::MatchExactly);
            if (!hits.isEmpty())
                m_model->removeRow(hits.first().row());
        });
        showView();
        QScrollBar* bar = m_view->verticalScrollBar();
        // Done after showing, because the scroll bar has no usable range until the rows are laid
        // out.
        bar->setValue(qMin(scroll, bar->maximum()));
        // The first row that shows at all; at scroll 130 its top may lie above the viewport.
        const int top = m_view->indexAt(QPoint(0, 0)).row();
        const int removed = top + shownRow;
        // These two checks guard the test itself: the chosen row must exist and begin inside the
        // viewport, or the click would land elsewhere.
        QVERIFY(removed < m_model->rowCount());
        QVERIFY(rowRect(removed).top() < m_view->viewport()->height());
        // Keyed by title, which is unique here, because row numbers shift once a row is removed.
        QHash<QString, int> before;
        for (int i = 0; i < m_model->rowCount(); ++i)
            before.insert(m_model->index(i, 0).data(MyZubbModel::TitleRole).toString(), rowRect(i).top());
        const QString gone = m_model->index(removed, 0).data(MyZubbModel::TitleRole).toString();
        // Read before the click; afterwards the same number belongs to the next row.
        const int goneHeight = rowRect(removed).height();
        // Pressed and released as a user does: the row becomes current first.
        const QPoint close = partsOf(removed)[MyZubbDelegate::ClosePart].rect.center().toPoint();
        move(removed, close);
        click(close);
        QCOMPARE(m_model->rowCount(), 13);
        for (int i = 0; i < m_model->rowCount(); ++i) {
            const QString title = m_model->index(i, 0).data(MyZubbModel::TitleRole).toString();
            // The former next row now has the index of the removed one, hence >=. If row 3 was 90
            // high, rows 0 to 2 keep their tops, and the former row 4, now 3, must stand 90 above
            // its old top.
            const int expected = before.value(title) - (i >= removed ? goneHeight : 0);
            QVERIFY2(rowRect(i).top() == expected, qPrintable(QStringLiteral("%1 at %2, was at %3; %4 dismissed")
                                                                  .arg(title)
                                                                  .arg(rowRect(i).top())
                                                                  .arg(before.value(title))
                                                                  .arg(gone)));
        }
        // Once the pointer leaves, a list scrolled past its end comes back to it.
        QEvent leave(QEvent::Leave);
        // Keeping the rows in place can leave blank space under the last one while the pointer is
        // inside. This event tells the view that the pointer has gone.
        QApplication::sendEvent(m_view.get(), &leave);
        // QRect::bottom() is the last pixel row inside, hence the minus 1. At scroll value 0 the
        // list may be shorter than the viewport.
        QVERIFY(rowRect(m_model->rowCount() - 1).bottom() >= m_view->viewport()->height() - 1
                || bar->value() == 0);
    }

    void screenshot()
    {
        // The three rows cover an open contact request, a feather with a link in the body, and a
        // pending request.
        RowData friendRow{1, 4, QStringLiteral("Ann Adler"), QStringLiteral("is now on ZubbApp.")};
        friendRow.avatar = true;
        RowData award{2, 64, QStringLiteral("Gold Feather Awarded!"),
                      QStringLiteral("Your friend reached <a href=\"https://zubbapp.example/\">Gold</a>.")};
        award.avatar = true;
        award.feather = true;
        RowData waiting{3, 32, QStringLiteral("Invitation accepted"), QStringLiteral("Ben joined.")};
        waiting.avatar = true;
        waiting.pending = true;
        for (const RowData& data : {friendRow, award, waiting})
            m_model->appendRow(row(data));
        showView();
        QVERIFY(!NuvvTest::saveScreenshot(m_view.get(), QStringLiteral("notification-feed")).isEmpty());
    }

private:
    // A failed QVERIFY in a helper returns only from the helper. The test is marked as failed, but
    // its remaining lines still run; the same goes for move().
    void showView()
    {
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    int viewportWidth() const { return m_view->viewport()->width(); }

    // In viewport coordinates, so the result depends on the scroll position, and its top is
    // negative for rows scrolled out above.
    QRect rowRect(int rowNumber) const { return m_view->visualRect(m_model->index(rowNumber, 0)); }

    // Lays the row out anew on each call, so the result shows the hover state and scroll position
    // of that moment. Asking the result for a part it lacks gives a default one, so presence is
    // tested with contains() or keys().
    MyZubbDelegate::Parts partsOf(int rowNumber) const
    {
        return m_delegate->layoutRow(rowRect(rowNumber), m_model->index(rowNumber, 0));
    }

    void move(int rowNumber, const QPointF& position)
    {
        // The row number serves this check only; the event itself carries just the position, and
        // would quietly reach another row if the point lay outside.
        QVERIFY(rowRect(rowNumber).contains(position.toPoint()));
        QMouseEvent event(QEvent::MouseMove, position, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &event);
    }

    void click(const QPointF& position, Qt::MouseButton button = Qt::LeftButton)
    {
        // Goes through the view as a press and a release, with the position rounded to whole
        // pixels.
        QTest::mouseClick(m_view->viewport(), button, {}, position.toPoint());
    }

    // The delegate's answer to a button released at `position`.
    bool release(int rowNumber, const QPointF& position, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent event(QEvent::MouseButtonRelease, position, button, Qt::NoButton, Qt::NoModifier);
        QStyleOptionViewItem option;
        option.rect = rowRect(rowNumber);
        // Calling the delegate directly reveals its return value, which a click through the view
        // would hide. editorEvent() is public in the base class, so this compiles whatever access
        // the override has.
        QAbstractItemDelegate* delegate = m_delegate;
        return delegate->editorEvent(&event, m_model.get(), option, m_model->index(rowNumber, 0));
    }

    // Declared before the view, so that implicit destruction, which runs in reverse, also removes
    // the view first.
    std::unique_ptr<QStandardItemModel> m_model;
    std::unique_ptr<MyZubbView> m_view;
    MyZubbDelegate* m_delegate = nullptr;
};

NUVV_TEST_MAIN(TestMyZubbFeed)
#include "tst_myzubbfeed.moc"
