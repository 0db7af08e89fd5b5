/*
 * Checks the model behind the GIF picker: when it asks for further pages, what its rows offer to
 * the view, and how it treats the sizes a service declares. Rows are made by turning a sticker's
 * JSON into an item with createItem() and appending it, so no service is needed. The model does
 * not load pages itself; it emits requestFetchStickers, and the tests count these signals.
 */
#include "models/giphystickersmodel.h"
#include "testmain.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardItem>
#include <QTest>

namespace {

// A sticker as the service describes it. A width of 0 leaves out both preview size keys, which is
// a different case from sending them as zero.
QJsonObject gif(const QString& id, int width, int height)
{
    QJsonObject sticker{{"id", id},
                        {"sticker_id", id},
                        {"original_url", "https://media.gifs.example/media/" + id + "/giphy.gif"},
                        {"original_width", 480},
                        {"original_height", 270},
                        {"original_size", 123456},
                        {"downsampled_url", "https://media.gifs.example/media/" + id + "/200w_d.gif"},
                        {"sticker_hash", QString(40, QLatin1Char('a'))}};
    if (width > 0) {
        sticker.insert("downsampled_width", width);
        sticker.insert("downsampled_height", height);
    }
    return sticker;
}

} // namespace

class TestGiphyStickersModel : public QObject
{
    Q_OBJECT

private slots:
    void newModelAsksForEveryPage()
    {
        GiphyStickersModel model;
        QSignalSpy requested(&model, &GiphyStickersModel::requestFetchStickers);
        QVERIFY(model.canFetchMore(QModelIndex()));
        model.fetchMore(QModelIndex());
        QCOMPARE(requested.count(), 1);
        // Nothing has answered the first request and no row has arrived, yet the second call asks
        // again: the model does not hold requests back.
        model.fetchMore(QModelIndex());
        QCOMPARE(requested.count(), 2);
    }

    void completeModelDropsItsRowsAndStopsPaging()
    {
        GiphyStickersModel model;
        model.appendRow(model.createItem(gif("a", 200, 113)));
        QSignalSpy requested(&model, &GiphyStickersModel::requestFetchStickers);
        // Mode 0 means the list is complete. Changing to it clears the rows already there, and
        // from then on fetchMore() emits nothing.
        model.setPagingMode(0);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.canFetchMore(QModelIndex()));
        model.fetchMore(QModelIndex());
        QCOMPARE(requested.count(), 0);
    }

    void sameModeKeepsTheRows()
    {
        GiphyStickersModel model;
        model.appendRow(model.createItem(gif("a", 200, 113)));
        // A new model is already in mode 1, so this changes nothing and "a" stays. The first
        // switch to 0 drops "a"; the second finds the mode unchanged and keeps "b", the one row
        // left.
        model.setPagingMode(1);
        QCOMPARE(model.rowCount(), 1);
        model.setPagingMode(0);
        model.appendRow(model.createItem(gif("b", 200, 113)));
        model.setPagingMode(0);
        QCOMPARE(model.rowCount(), 1);
    }

    void rowRoles()
    {
        GiphyStickersModel model;
        const QJsonObject sticker = gif("xyz", 200, 113);
        model.appendRow(model.createItem(sticker));
        const QModelIndex row = model.index(0, 0);
        QCOMPARE(row.data(GiphyStickersModel::IdRole).toString(), QStringLiteral("xyz"));
        // The role numbers are pinned, 257 for the id and 263 for the hash, so inserting a role
        // between them is noticed by code that uses plain numbers.
        QCOMPARE(row.data(GiphyStickersModel::IdRole).toString(), row.data(257).toString());
        QCOMPARE(row.data(GiphyStickersModel::HeightRole).toInt(), 113);
        QCOMPARE(row.data(GiphyStickersModel::WidthRole).toInt(), 200);
        QCOMPARE(row.data(GiphyStickersModel::PreviewUrlRole).toUrl(),
                 QUrl("https://media.gifs.example/media/xyz/200w_d.gif"));
        QCOMPARE(row.data(GiphyStickersModel::OriginalUrlRole).toUrl(),
                 QUrl("https://media.gifs.example/media/xyz/giphy.gif"));
        QCOMPARE(row.data(GiphyStickersModel::OriginalSizeRole).toInt(), 123456);
        QCOMPARE(row.data(GiphyStickersModel::StickerHashRole).toString(), QString(40, QLatin1Char('a')));
        QCOMPARE(int(GiphyStickersModel::StickerHashRole), 263);
        // The size hint is the preview's size, not the 480 by 270 of the original.
        QCOMPARE(row.data(Qt::SizeHintRole).toSize(), QSize(200, 113));
        QVERIFY(!(model.itemFromIndex(row)->flags() & Qt::ItemIsEditable));
    }

    void gifWithoutPreviewSizeIsEmpty()
    {
        GiphyStickersModel model;
        // Without the size keys the row is still made, with a size of 0 by 0 rather than an
        // invalid QSize.
        model.appendRow(model.createItem(gif("nosize", 0, 0)));
        const QModelIndex row = model.index(0, 0);
        QCOMPARE(row.data(GiphyStickersModel::HeightRole).toInt(), 0);
        QCOMPARE(row.data(GiphyStickersModel::WidthRole).toInt(), 0);
        QCOMPARE(row.data(Qt::SizeHintRole).toSize(), QSize(0, 0));
    }

    // The service's sizes reach the view made fit for display.
    void declaredSizesAreBounded_data()
    {
        // Doubles, as JSON numbers are, so that a row can hold 1e12, which does not fit an int.
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("negative and zero") << -5.0 << 0.0 << QSize(0, 0);
        QTest::newRow("a billion square") << 1e9 << 1e9 << QSize(4096, 4096);
        // Both sides shrink by the same factor. Here the height would come to about 0.0004, so it
        // is raised to 1 and the preview does not vanish.
        QTest::newRow("a billion wide") << 1e9 << 100.0 << QSize(4096, 1);
        // The longer side sets the factor, whichever it is: 8192 is halved to 4096, and 300
        // becomes 150 with it.
        QTest::newRow("twice the bound high") << 300.0 << 8192.0 << QSize(150, 4096);
        // Too large for an int, the sizes count as not given, unlike the billion above, which
        // still fits and is scaled down.
        QTest::newRow("beyond int") << 1e12 << 1e12 << QSize(0, 0);
        QTest::newRow("within") << 480.0 << 270.0 << QSize(480, 270);
    }
    void declaredSizesAreBounded()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QSize, shown);
        // Made without size keys, since gif() takes only ints; the doubles are put in afterwards.
        QJsonObject sticker = gif("big", 0, 0);
        sticker.insert("downsampled_width", width);
        sticker.insert("downsampled_height", height);
        GiphyStickersModel model;
        model.appendRow(model.createItem(sticker));
        const QModelIndex row = model.index(0, 0);
        // The hint and the two size roles must agree, or a view using one of them would lay out
        // the row differently from a view using the other.
        QCOMPARE(row.data(Qt::SizeHintRole).toSize(), shown);
        QCOMPARE(row.data(GiphyStickersModel::WidthRole).toInt(), shown.width());
        QCOMPARE(row.data(GiphyStickersModel::HeightRole).toInt(), shown.height());
    }
};

NUVV_TEST_GUILESS_MAIN(TestGiphyStickersModel)

#include "tst_giphystickersmodel.moc"
