/*
 * Pairs a search view with a recent view, stacked under a bar that holds both tabs and the search
 * field. Typed text goes to the manager, whose two models feed the views; a click in either view
 * leaves through the same signal. Models are attached when the picker is first shown, and the
 * recent list is reloaded at each showing because hiding empties it. The manager is held by a
 * guarded pointer and checked before each use after construction.
 */
#include "chat_v2/giphywidget.h"

#include "chat_v2/giphyview.h"
#include "chat_v2/pickertabbutton.h"

#include "giphystickersmanager.h"
#include "models/giphystickersmodel.h"
#include "widgets/widgetutils.h"

#include <QButtonGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The search field: lighter than the bar while it takes text, the bar's colour while greyed.
void styleSearchField(QLineEdit* field)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::All, QPalette::Base, QColor(0x31, 0x35, 0x3F).lighter(150));
    // The order matters: QPalette::All also writes the disabled group, so the disabled colours
    // have to come after it.
    palette.setColor(QPalette::Disabled, QPalette::Base, PickerTabButton::barColor);
    palette.setColor(QPalette::All, QPalette::Text, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    field->setPalette(palette);
}

PickerTabButton* createTab(const QString& icon, const QString& name, QWidget* parent)
{
    auto* tab = new PickerTabButton(QIcon(icon), parent);
    tab->setObjectName(name);
    tab->setIconSize(QSize(16, 16));
    return tab;
}

} // namespace

GiphyWidget::GiphyWidget(GiphyStickersManager* manager, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_tabs(new QButtonGroup(this))
    , m_recentButton(createTab(QStringLiteral(":/nuvv_gui/chat_v2/resources/recent_giphies.svg"),
                               QStringLiteral("recentButton"), this))
    , m_searchButton(createTab(QStringLiteral(":/nuvv_gui/chat_v2/resources/search.svg"),
                               QStringLiteral("searchButton"), this))
    , m_search(new QLineEdit(this))
    , m_stack(new QStackedLayout)
    , m_searchView(new GiphyView(manager, this))
    , m_recentView(new GiphyView(manager, this))
{
    setObjectName(QStringLiteral("GiphyWidget"));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAutoFillBackground(false);
    WidgetUtils::setBackgroundColor(this, Qt::transparent);
    setFocusPolicy(Qt::StrongFocus);
    // Focus given to the picker lands in the search field, which showTab() relies on.
    setFocusProxy(m_search);

    m_search->setFrame(false);
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_search->setPlaceholderText(tr("Search"));
    m_search->setTextMargins(0, 0, 8, 0);
    m_search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    styleSearchField(m_search);
    // Lets eventFilter() see the field's mouse releases before the field does, which is needed
    // while it is disabled.
    m_search->installEventFilter(this);

    m_tabs->setExclusive(true);
    m_tabs->addButton(m_recentButton, RecentTab);
    m_tabs->addButton(m_searchButton, SearchTab);
    m_searchButton->setChecked(true);

    m_stack->addWidget(m_recentView);
    m_stack->addWidget(m_searchView);

    auto* brand = new QLabel(this);
    WidgetUtils::setLabelPixmap(
        brand, QIcon(QStringLiteral(":/nuvv_gui/chat_v2/resources/gifs-label.svg")).pixmap(QSize(150, 24)));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 0, 1, 0);
    layout->setSpacing(0);
    layout->addWidget(createTopBar());
    layout->addLayout(m_stack, 10);
    layout->addSpacing(2);
    layout->addWidget(brand, 0, Qt::AlignRight);
    layout->addSpacing(2);

    connect(m_tabs, &QButtonGroup::idClicked, this, &GiphyWidget::showTab);
    // textEdited reports only the user's edits, so the clear() in hideEvent() starts no search.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_manager)
            m_manager->setSearchText(text, QGuiApplication::inputMethod()->locale());
    });
    connect(m_searchView, &GiphyView::giphySelected, this, &GiphyWidget::giphySelected);
    connect(m_recentView, &GiphyView::giphySelected, this, &GiphyWidget::giphySelected);

    // Checking the button above emitted no idClicked, so the field and the stack are brought in
    // line with it here.
    showTab(SearchTab);
}

QWidget* GiphyWidget::createTopBar()
{
    QWidget* bar = PickerTabButton::createBar(this);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_recentButton);
    layout->addWidget(m_searchButton);
    layout->addWidget(m_search);
    return bar;
}

GiphyView* GiphyWidget::currentView() const
{
    return m_stack->currentWidget() == m_recentView ? m_recentView : m_searchView;
}

void GiphyWidget::showTab(int id)
{
    // Any id other than RecentTab counts as the search tab.
    const bool search = id != RecentTab;
    // The field is enabled before focus is asked for, since a disabled widget cannot take it. On
    // the recent tab it is greyed and focus is not moved.
    m_search->setEnabled(search);
    m_search->setReadOnly(!search);
    m_stack->setCurrentWidget(search ? m_searchView : m_recentView);
    if (search)
        setFocus(Qt::OtherFocusReason);
}

bool GiphyWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The greyed placeholder of the recent tab reads "Search": a click on that word switches tabs.
    if (watched == m_search && event->type() == QEvent::MouseButtonRelease && !m_search->isEnabled()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only the word itself reacts, not the rest of the field: if it is 40 pixels wide, a
        // release at x = 40 switches tabs and one at 41 does not.
        const int wordWidth = m_search->fontMetrics().horizontalAdvance(m_search->placeholderText());
        if (mouse->button() == Qt::LeftButton && mouse->pos().x() >= 0 && mouse->pos().x() <= wordWidth) {
            // Checking the button from code does not reach showTab() through the group, hence the
            // call that follows.
            m_searchButton->setChecked(true);
            showTab(SearchTab);
            // The release has done its work, so it goes no further to the field.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GiphyWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_manager)
        return;
    // Later showings find the model in place and skip this, so each view is given its model once.
    if (!m_searchView->model())
        m_searchView->setModel(m_manager->searchModel());
    if (!m_recentView->model())
        m_recentView->setModel(m_manager->recentsModel());
    // Comes after the models are attached, so the recent view is already listening when the list
    // fills.
    m_manager->reloadRecentStickers();
}

void GiphyWidget::hideEvent(QHideEvent* event)
{
    // Clearing the field does not tell the manager, so its search and its results are dropped
    // separately below.
    m_search->clear();
    if (m_manager) {
        m_manager->clearSearch();
        m_manager->resetSearchResults();
        GiphyStickersModel* recents = m_manager->recentsModel();
        // Takes out all rows, so no recent GIFs remain in the view while the picker is hidden.
        recents->removeRows(0, recents->rowCount());
    }
    QWidget::hideEvent(event);
}
