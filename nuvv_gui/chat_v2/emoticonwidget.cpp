/*
 * Shows one category of emoticons at a time in a single view, with a lazily filled model per
 * category behind it. The constructor builds the view, creates one tab button and one model for
 * each category, and opens the first tab. Choosing a tab resets the model on show, fetches a first
 * batch into the next one and hands that to the view; scrolling near the end fetches more. A flag
 * held during the switch keeps the scroll handler out of that exchange.
 */
#include "chat_v2/emoticonwidget.h"

#include "chat_v2/emoticonitemdelegate.h"
#include "chat_v2/emoticonview.h"
#include "chat_v2/lazyemoticonmodel.h"
#include "chat_v2/pickertabbutton.h"

#include "emoticoncontroller.h"
#include "widgets/widgetutils.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMetaEnum>
#include <QMovie>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

using EmoticonV2::Category;

const Category firstTab = Category::Recent;
const Category lastTab = Category::Flags;

// Builds a button's object name from the enumerator's own name, so Category::Recent gives
// "ButtonRecent". Renaming an enumerator therefore renames its button.
QString tabName(Category category)
{
    const char* key = QMetaEnum::fromType<Category>().valueToKey(int(category));
    return QStringLiteral("Button%0").arg(QString::fromLatin1(key));
}

} // namespace

EmoticonWidget::EmoticonWidget(EmoticonController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_view(new EmoticonView(this))
    , m_buttons(new QButtonGroup(this))
    , m_movie(new QMovie(this))
{
    setObjectName(QStringLiteral("EmoticonWidget"));
    setAutoFillBackground(false);
    WidgetUtils::setBackgroundColor(this, Qt::transparent);
    setFocusPolicy(Qt::NoFocus);

    m_view->setObjectName(QStringLiteral("EmoticonView"));
    m_view->setUniformItemSizes(true);
    m_view->setItemDelegate(new EmoticonItemDelegate(m_movie, this));
    // A direct connection runs scrolled() inside the scroll bar's change, while m_switching still
    // has the value that belongs to it.
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &EmoticonWidget::scrolled,
            Qt::DirectConnection);
    connect(m_view, &QAbstractItemView::clicked, this, &EmoticonWidget::clicked);

    auto* brand = new QLabel(this);
    WidgetUtils::setLabelPixmap(
        brand, QIcon(QStringLiteral(":/nuvv_gui/chat_v2/resources/emoticons-label.svg")).pixmap(QSize(153, 23)));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 0, 1, 0);
    layout->setSpacing(0);
    layout->addWidget(createCategoryBar());
    layout->addWidget(m_view);
    layout->addSpacing(2);
    layout->addWidget(brand, 0, Qt::AlignRight);
    layout->addSpacing(2);

    connect(m_buttons, &QButtonGroup::idClicked, this, &EmoticonWidget::showCategory);
    // Checking a button from code emits no idClicked, so the first category has to be shown by the
    // explicit call.
    m_buttons->button(int(firstTab))->setChecked(true);
    showCategory(int(firstTab));
}

QWidget* EmoticonWidget::createCategoryBar()
{
    QWidget* bar = PickerTabButton::createBar(this);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Ids are the enumerator values, and buttons and models share them. The loop takes every
    // integer from firstTab to lastTab, so the enumerators between them must stay contiguous.
    for (int id = int(firstTab); id <= int(lastTab); ++id) {
        const auto category = Category(id);
        auto* button = new PickerTabButton(EmoticonController::categoryIcon(category), bar);
        button->setObjectName(tabName(category));
        button->setToolTip(EmoticonController::categoryTitle(category));
        layout->addWidget(button);
        m_buttons->addButton(button, id);
        m_models.insert(id, new LazyEmoticonModel(m_controller, category, this));
    }
    return bar;
}

LazyEmoticonModel* EmoticonWidget::model(EmoticonV2::Category category) const
{
    return m_models.value(int(category));
}

void EmoticonWidget::showCategory(int category)
{
    // An id without a model yields null here, and the view then keeps what it shows.
    LazyEmoticonModel* next = m_models.value(category);
    if (!next || !m_controller)
        return;
    // Emptying the shown model moves the scroll bar, which must not fetch into it again.
    const QScopedValueRollback<bool> switching(m_switching, true);
    // Choosing the tab already on show also passes through here: its model is reset and then
    // fetched again from the start.
    if (auto* shown = qobject_cast<LazyEmoticonModel*>(m_view->model()); shown && shown->rowCount() > 0)
        shown->reset();
    m_view->scrollToTop();
    // The first batch at once, so the grid is never shown empty while the view lays out.
    next->fetchMore(QModelIndex());
    m_view->setModel(next);
}

void EmoticonWidget::scrolled(int value)
{
    const QScrollBar* bar = m_view->verticalScrollBar();
    // Fetches only within one step of the end. With a maximum of 400 and a step of 20, a value of
    // 385 leaves 15 and fetches, while 370 leaves 30 and does not.
    if (m_switching || bar->maximum() - value > bar->singleStep())
        return;
    if (auto* shown = qobject_cast<LazyEmoticonModel*>(m_view->model()))
        shown->fetchMore(QModelIndex());
}

void EmoticonWidget::clicked(const QModelIndex& index)
{
    emit emoticonSelected(index.data(LazyEmoticonModel::KeyRole).toString());
}
