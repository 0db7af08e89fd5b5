/*
 * Shows search results and, while the list is empty, a placeholder whose picture and text follow
 * the state of the search. A predicate goes to the model through setSearchPredecate, which also
 * chooses between the idle prompt and the spinner; rowsInserted or noResultsReceived later ends
 * the spinning. setSearchMode has to come before the predicate, since the predicate's handling
 * reads the mode and a mode change stops the spinner.
 */
#include "searchview.h"

#include "models/abstractsearchmodel.h"
#include "util/fonts.h"
#include "widgets/button.h"
#include "widgets/rotatingpixmapanimation.h"
#include "widgets/widgetresources.h"
#include "widgets/widgetutils.h"

#include <QCoreApplication>
#include <QVBoxLayout>

SearchView::SearchView(QWidget* parent)
    : ConversationView(parent)
    , m_spinner(nullptr)
    // Shared, so that the second view takes the first one's drawing.
    , m_searchPixmap(WidgetResources::cachedIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/plus_human_84x84.svg"))
                         .pixmap(84, 84))
{
    setEmptyListPixmap(m_searchPixmap);
    setEmptyListText(tr("Search by name or username"));
    setEmptyListFont(Fonts::normal10());
    setEmptyListTextColor(Qt::gray);
    m_spinner = RotatingPixmapAnimation::createSpinner(QSize(56, 56), this);
    // Each turned frame replaces the placeholder picture, so showIdle and noResultsReceived must
    // put the still picture back after the rotation stops.
    connect(m_spinner, &RotatingPixmapAnimation::pixmapRotated, this, &ConversationView::setEmptyListPixmap);
}

SearchView::~SearchView() = default;

void SearchView::setModel(QAbstractItemModel* model)
{
    if (m_searchModel)
        disconnect(m_searchModel, &AbstractSearchModel::noResultsReceived, this, nullptr);
    // A model of another type leaves m_searchModel null: its rows are still shown, but predicates
    // go nowhere and no footer button is made.
    m_searchModel = qobject_cast<AbstractSearchModel*>(model);
    ConversationView::setModel(model);
    if (m_searchModel)
        connect(m_searchModel, &AbstractSearchModel::noResultsReceived, this, &SearchView::noResultsReceived);
}

void SearchView::setSearchMode(int mode)
{
    m_spinner->stopRotation();
    m_spinning = false;
    m_searchMode = mode;
}

bool SearchView::isSpinning() const
{
    return m_spinning;
}

void SearchView::setSearchPredecate(const QString& predecate)
{
    if (m_searchModel)
        m_searchModel->setSearchPredecate(predecate);
    // Stopped for every predicate and started again only for a non-empty remote one. A non-empty
    // local predicate leaves the placeholder as it was.
    m_spinner->stopRotation();
    m_spinning = false;
    if (predecate.isEmpty()) {
        showIdle();
    } else if (m_searchMode == RemoteSearch) {
        m_spinner->startRotation();
        m_spinning = true;
        setEmptyListText(tr("Searching, please wait..."));
    }
}

void SearchView::noResultsReceived()
{
    m_spinner->stopRotation();
    m_spinning = false;
    // A local search without results keeps its current placeholder; "No results" belongs to the
    // remote search.
    if (m_searchMode != RemoteSearch)
        return;
    setEmptyListPixmap(m_searchPixmap);
    setEmptyListText(tr("No results"));
    showEmptyList();
}

void SearchView::showIdle()
{
    setEmptyListPixmap(m_searchPixmap);
    setEmptyListText(tr("Search by name or username"));
    showEmptyList();
}

void SearchView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    const QModelIndex footer = m_searchModel ? m_searchModel->footerIndex() : QModelIndex();
    // Rows can arrive in several batches, so the button is built only while the footer has no
    // widget.
    if (footer.isValid() && !indexWidget(footer)) {
        auto* widget = new QWidget(this);
        widget->setAutoFillBackground(true);
        WidgetUtils::setBackgroundColor(widget, Qt::white);
        auto* layout = new QVBoxLayout(widget);
        layout->setContentsMargins(-1, 12, -1, -1);
        auto* button = new Button(tr("Search on %1").arg(QCoreApplication::applicationName()), Button::Green, widget);
        button->setObjectName(QStringLiteral("RemoteSearchButton"));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->addWidget(button, 0, Qt::AlignHCenter | Qt::AlignVCenter);
        connect(button, &Button::clicked, this, &SearchView::searchRemotely);
        setIndexWidget(footer, widget);
    }
    // Results hide the placeholder; its spinner need not turn behind them.
    m_spinner->stopRotation();
    m_spinning = false;
    ConversationView::rowsInserted(parent, start, end);
}

void SearchView::searchRemotely()
{
    // The predicate is emptied before the signal goes out, and the signal carries no text, so a
    // receiver cannot take the search text from the model.
    if (m_searchModel)
        m_searchModel->setSearchPredecate(QString());
    m_spinner->stopRotation();
    m_spinning = false;
    showIdle();
    emit remoteSearchClicked();
}
