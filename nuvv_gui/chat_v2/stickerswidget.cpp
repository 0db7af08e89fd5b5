/*
 * Builds the tabs and the grid and fills the grid from the controller on demand. The bar gives
 * each category a button id and an empty model; showCategory maps the id back to the category and
 * fills its model when first shown. A click reads the category and number from the item, emits the
 * sticker and then refills the Recent model. The delegate receives the one movie that the cells
 * play in turn.
 */
#include "chat_v2/stickerswidget.h"

#include "chat_v2/pickertabbutton.h"
#include "chat_v2/stickersitemdelegate.h"
#include "chat_v2/stickersitemwidget.h"
#include "chat_v2/stickersview.h"

#include "stickerscontroller.h"
#include "widgets/widgetutils.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QIcon>
#include <QMetaEnum>
#include <QMovie>
#include <QStandardItemModel>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

const int recentCategory = int(StickersCategory::Category::Recent);
// The 120 pixel picture plus the cell layout's 4 pixel margin on either side: 128.
const int itemSide = StickersItemWidget::pictureSide + 2 * 4;
// The tab bar's rounded corners, kept clear below the grid.
const qreal barRadius = 10.0;

QString tabName(int category)
{
    // valueToKey gives null for a number the enum does not name; the object name then ends without
    // a suffix.
    const char* key = QMetaEnum::fromType<StickersCategory::Category>().valueToKey(category);
    return QStringLiteral("StickersWidgetButton%0").arg(QString::fromLatin1(key ? key : ""));
}

// Catalogue icons come as "qrc:" URLs or as resource paths.
QIcon resourceIcon(const QString& location)
{
    const QUrl url(location);
    // path() leaves out the scheme, so "qrc:/a/b.png" becomes the resource path ":/a/b.png".
    if (url.scheme().compare(QLatin1String("qrc"), Qt::CaseInsensitive) == 0)
        return QIcon(QLatin1Char(':') + url.path());
    return QIcon(location);
}

} // namespace

StickersWidget::StickersWidget(StickersController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_buttons(new QButtonGroup(this))
    , m_movie(new QMovie(this))
    , m_view(new StickersView(this))
{
    setObjectName(QStringLiteral("StickersWidget"));
    setAutoFillBackground(false);
    WidgetUtils::setBackgroundColor(this, Qt::transparent);
    setFocusPolicy(Qt::NoFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 0, 1, int(std::ceil(barRadius)));
    layout->setSpacing(0);
    // Fills m_buttons, m_tabCategories and m_models, so it must run before the first tab is looked
    // up below.
    layout->addWidget(createCategoryBar());
    layout->addWidget(m_view);

    m_view->setObjectName(QStringLiteral("StickersView"));
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setItemDelegate(new StickersItemDelegate(m_movie, this));

    connect(m_buttons, &QButtonGroup::idClicked, this, &StickersWidget::showCategory);
    connect(m_view, &QAbstractItemView::clicked, this, &StickersWidget::clicked);
    // The tab that stands for Recent, or tab 0 when Recent is not listed. With no tabs at all
    // button() gives null and the view stays without a model.
    const int first = m_tabCategories.key(recentCategory, 0);
    if (QAbstractButton* tab = m_buttons->button(first)) {
        tab->setChecked(true);
        // setChecked does not emit idClicked, so the first category has to be shown by a direct
        // call.
        showCategory(first);
    }
}

QWidget* StickersWidget::createCategoryBar()
{
    QWidget* bar = PickerTabButton::createBar(this);
    auto* grid = new QGridLayout(bar);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    const QList<StickersCategory> categories = m_controller ? m_controller->categories() : QList<StickersCategory>();
    for (int id = 0; id < categories.size(); ++id) {
        const StickersCategory& category = categories.at(id);
        auto* tab = new PickerTabButton(resourceIcon(category.url), bar);
        const QIcon active = resourceIcon(category.activeUrl);
        tab->setIcon(Button::Pressed, active);
        tab->setIcon(Button::CheckedHover, active);
        tab->setObjectName(tabName(category.id));
        tab->setToolTip(category.name);
        // Filled row by row: with ten tabs to a row, id 12 lands in row 1, column 2.
        grid->addWidget(tab, id / tabsPerRow, id % tabsPerRow);
        m_buttons->addButton(tab, id);
        m_tabCategories.insert(id, category.id);
        m_models.insert(category.id, new QStandardItemModel(this));
    }
    // Tabs of a short last row stay at the left.
    grid->setColumnStretch(tabsPerRow, 1);
    return bar;
}

void StickersWidget::showCategory(int id)
{
    const int category = m_tabCategories.value(id, int(StickersCategory::Category::Invalid));
    QStandardItemModel* model = m_models.value(category);
    if (!model || !m_controller)
        return;
    // A filled model is kept for later visits to the tab; a category that had no stickers is asked
    // for again each time.
    if (model->rowCount() == 0)
        fill(model, category);
    m_view->setModel(model);
}

void StickersWidget::fill(QStandardItemModel* model, int category) const
{
    QList<QStandardItem*> items;
    for (const Sticker& sticker : m_controller->stickers(category)) {
        auto* item = new QStandardItem;
        item->setData(sticker.categoryId, StickersItemWidget::CategoryRole);
        item->setData(sticker.stickerId, StickersItemWidget::NumberRole);
        item->setData(sticker.url, StickersItemWidget::ImagePathRole);
        item->setData(sticker.animated, StickersItemWidget::AnimatedRole);
        item->setData(sticker.title, Qt::ToolTipRole);
        item->setData(QSize(itemSide, itemSide), Qt::SizeHintRole);
        item->setEditable(false);
        items << item;
    }
    // One call for the whole list, so a view showing this model hears of one insertion instead of
    // one per sticker.
    model->invisibleRootItem()->appendRows(items);
}

void StickersWidget::clicked(const QModelIndex& index)
{
    // Both numbers are read before the refill below: when Recent is on show, removing its rows
    // makes the index invalid.
    const int category = index.data(StickersItemWidget::CategoryRole).toInt();
    const int number = index.data(StickersItemWidget::NumberRole).toInt();
    Sticker sticker;
    if (m_controller)
        sticker = m_controller->sticker(category, number);
    // Emitted before the refill, so a directly connected slot that sends the sticker has finished
    // when the controller is asked for the recent ones again.
    emit stickerSelected(sticker);
    QStandardItemModel* recent = m_models.value(recentCategory);
    if (!recent || !m_controller)
        return;
    // fill only appends, so the old rows must go first or the stickers would appear twice.
    recent->removeRows(0, recent->rowCount());
    fill(recent, recentCategory);
}
