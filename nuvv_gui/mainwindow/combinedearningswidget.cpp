/*
 * Shows the model's earnings in a list and the date they belong to above it. The view reads its
 * rows straight from the model, while the date label is refreshed whenever the model reports a
 * change. A click is turned from the row's source key into an action number, which leads to a
 * signal, a web page or nothing. Colours are handed to the list, its scroll bar and its delegate
 * when the widget is polished and when the colour scheme changes.
 */
#include "mainwindow/combinedearningswidget.h"

#include "earnings/combinedearningslistdelegate.h"
#include "factory.h"
#include "models/combinedearningsmodel.h"
#include "sessionmanager.h"
#include "settings/settings.h"
#include "util/fonts.h"
#include "widgets/applicationstyle.h"
#include "widgets/colorschemeevent.h"
#include "widgets/elidedlabel.h"
#include "widgets/widgetutils.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QListView>
#include <QLocale>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// These two share an int with the SessionManager page values, so they must stay different from
// each page's number.
constexpr int noWebPage = -1;
constexpr int callPage = -2;

// What a click on a source does: its web page, the Call page, or nothing.
int actionOfSource(const QString& key)
{
    // Keys must match exactly, including case. "shop" gives the Shop page, "talk" gives callPage,
    // and a key that is not in the table gives noWebPage, so a new source stays without effect
    // until it is added here.
    static const QHash<QString, int> actions{
        {QStringLiteral("talk"), callPage},
        {QStringLiteral("offerwall"), SessionManager::Offerwall},
        {QStringLiteral("shop"), SessionManager::Shop},
        {QStringLiteral("games"), SessionManager::Games},
        {QStringLiteral("lockscreen"), SessionManager::SmartSlide},
        {QStringLiteral("zubbcast"), SessionManager::AppAndWebUse},
        {QStringLiteral("autodonation"), SessionManager::Charity},
        {QStringLiteral("web"), SessionManager::SmartWeb},
        {QStringLiteral("computer"), SessionManager::Computer},
    };
    return actions.value(key, noWebPage);
}

} // namespace

CombinedEarningsWidget::CombinedEarningsWidget(CombinedEarningsModel* model, QWidget* parent)
    : QWidget(parent)
    , m_listView(new QListView(this))
    , m_dateLabel(new ElidedLabel(this))
    , m_delegate(new CombinedEarningsListDelegate(this))
    , m_model(model)
{
    setObjectName(QStringLiteral("CombinedEarningsWidget"));

    m_dateLabel->setObjectName(QStringLiteral("dateLabel"));
    m_dateLabel->setFixedHeight(36);
    m_dateLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_dateLabel->setFont(Fonts::normal10());

    // The view measures one row and uses that size for the rest, so the delegate has to give the
    // rows equal sizes.
    m_listView->setUniformItemSizes(true);
    // Rows cannot be selected, but clicked() is still emitted for them.
    m_listView->setSelectionMode(QAbstractItemView::NoSelection);
    m_listView->setFrameShape(QFrame::NoFrame);
    m_listView->setFrameShadow(QFrame::Plain);
    m_listView->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_listView->viewport()->setAutoFillBackground(false);
    WidgetUtils::setBackgroundColor(m_listView->viewport(), Qt::transparent);
    // The viewport needs hover events for the view to know which row is under the mouse.
    m_listView->viewport()->setAttribute(Qt::WA_Hover, true);
    connect(m_listView, &QListView::clicked, this, &CombinedEarningsWidget::itemClicked);
    // A view does not take ownership of its delegate; this one is deleted as a child of the
    // widget.
    m_listView->setItemDelegate(m_delegate);
    m_listView->setModel(model);

    if (model)
        connect(model, &CombinedEarningsModel::combinedEarningsChanged, this,
                [this] { setCurrentDate(m_model->date()); });

    auto* dateRow = new QHBoxLayout;
    dateRow->addSpacing(16);
    dateRow->addWidget(m_dateLabel);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(dateRow);
    // The stretch gives the spare height to the list, and the date row keeps its own.
    layout->addWidget(m_listView, 10);
    setMinimumWidth(234);

    // The signal reports later changes, so the first date has to be set by hand.
    setCurrentDate(model ? model->date() : 0);
}

void CombinedEarningsWidget::setCurrentDate(qint64 dateMsecs)
{
    // Read in UTC, so the day does not shift with the user's time zone: 86400000 is 2 January 1970
    // everywhere.
    QString text = QLocale().toString(QDateTime::fromMSecsSinceEpoch(dateMsecs, Qt::UTC).date(), QLocale::LongFormat);
    // Some locales begin the long date with a lower-case weekday: the French "jeudi 1 janvier
    // 1970" becomes "Jeudi 1 janvier 1970". The test guards at(0) against an empty text.
    if (!text.isEmpty())
        text.replace(0, 1, text.at(0).toTitleCase());
    m_dateLabel->setText(text);
}

void CombinedEarningsWidget::itemClicked(const QModelIndex& index)
{
    const int action = actionOfSource(index.data(CombinedEarningsModel::SourceKeyRole).toString());
    // Handled before the factory is looked at, so the Call page can be asked for without a session
    // manager.
    if (action == callPage) {
        emit showCallPage();
        return;
    }
    Factory* factory = Factory::instance();
    if (action == noWebPage || !factory || !factory->sessionManager())
        return;
    // Both negative markers have returned by now, so the number is one of the table's page values
    // and the cast is valid.
    factory->sessionManager()->openWebPage(SessionManager::WebPage(action), factory->settings()->language());
}

bool CombinedEarningsWidget::event(QEvent* event)
{
    // Polish gives the first colours and the scheme event the later ones. Under a style that is
    // not an ApplicationStyle the colours stay as they are, and in both cases the event goes on to
    // QWidget.
    if (event->type() == QEvent::Polish || event->type() == ColorSchemeEvent::EventType) {
        if (auto* style = qobject_cast<ApplicationStyle*>(this->style())) {
            const auto scheme = style->colorScheme();
            WidgetUtils::setHighlightColor(this, ApplicationStyle::colorSchemeColor(scheme, QPalette::Highlight));
            WidgetUtils::setForegroundColor(this, ApplicationStyle::colorSchemeColor(scheme, foregroundRole()));
            m_listView->verticalScrollBar()->setProperty("nuvv_dark_theme", scheme == ApplicationStyle::Onyx);
            m_delegate->setColorScheme(scheme);
            // A new scheme in the delegate does not repaint the rows by itself.
            m_listView->viewport()->update();
        }
    }
    return QWidget::event(event);
}
