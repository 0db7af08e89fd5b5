/*
 * Shows animated counters beside two copies of one earnings list, with fixed sample figures in
 * place of service data. The constructor sets up the scene and its view, seeds the totals and
 * deltas, and adds one list per colour scheme through earningsList(). After that the page reacts
 * to events: eventFilter() catches a right click on the view and calls openForm(), and the form's
 * signals then feed new numbers straight into the scene. The view's height is tied to the scene's,
 * so the hint label below it moves as the scene grows or shrinks.
 */
#include "earningspage.h"

#include "earnings/animatedscene.h"
#include "earnings/combinedearningslistdelegate.h"
#include "earnings/testingearningsnetworkwidget.h"
#include "models/combinedearningsmodel.h"
#include "util/fonts.h"
#include "widgets/applicationstyle.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <cmath>

namespace {

// One row of the list. The texts are string literals, so the pointers stay valid for the whole
// run; a null colour leaves the item's foreground unset.
struct SampleRow
{
    const char* name;
    const char* key;
    const char* icon;
    const char* value;
    int kind;
    const char* colour;
};

// Rows as the service's earnings per source fill the client's model.
QStandardItemModel* sampleEarnings(QObject* parent)
{
    static const SampleRow rows[] = {
        {"Total", "total", "total_earnings", "47.1234", 1, "#74C31A"},
        {"Make Calls", "talk", "make_calls", "123.4567", 1, nullptr},
        {"Instant Earn", "offerwall", "instant_earns", "3.5", 1, nullptr},
        {"A source with a name far too long for the column", "web", "smart_web", "0.0125", 1, nullptr},
        {"Missed Earnings", "missed", "missed_earnings", "1.25", 1, "#F82942"},
        {"Network Health", "networkhealth", "network_health", "12.5", 2, nullptr},
    };
    auto* model = new QStandardItemModel(parent);
    for (const SampleRow& row : rows) {
        auto* item = new QStandardItem(QCoreApplication::translate("EarningsPage", row.name));
        item->setData(QString::fromLatin1(row.value), CombinedEarningsModel::ValueRole);
        item->setData(row.kind, CombinedEarningsModel::ValueTypeRole);
        item->setData(QString::fromLatin1(row.key), CombinedEarningsModel::SourceKeyRole);
        item->setIcon(QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/%1_16x16.svg").arg(row.icon)));
        if (row.colour)
            item->setForeground(QColor(QLatin1String(row.colour)));
        model->appendRow(item);
    }
    return model;
}

} // namespace

// The class declares m_scene before m_view, so the scene is already constructed when the view's
// initializer takes it. Swapping the two declarations would hand the view an uninitialized
// pointer.
EarningsPage::EarningsPage(QWidget* parent)
    : QWidget(parent)
    , m_scene(new AnimatedScene(this))
    , m_view(new QGraphicsView(m_scene, this))
{
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_view->setFixedWidth(320);
    m_view->setStyleSheet(QStringLiteral("background: transparent"));
    // Mouse and context-menu events of a scroll area arrive at its viewport, so a filter on the
    // view itself would miss the right click.
    m_view->viewport()->installEventFilter(this);
    m_scene->setSceneWidth(320);
    m_scene->setTextColor(palette().color(QPalette::WindowText));
    // Rounding up keeps a last partial pixel row visible: a scene 210.4 high gives a view 211
    // high.
    connect(m_scene, &AnimatedScene::sceneSizeChanged, this,
            [this] { m_view->setFixedHeight(int(std::ceil(m_scene->sceneRect().height()))); });
    m_scene->setEarningsTotal(47.1234, 2);
    m_scene->setNetworkTotal(120, 0);
    m_scene->setEarningsDelta(0.75, 4);
    m_scene->setNetworkDelta(4, 0);
    // The height is also set once directly, because a size change signalled before the connection
    // above was made, such as during setSceneWidth(), has no receiver.
    m_view->setFixedHeight(int(std::ceil(m_scene->sceneRect().height())));

    auto* counters = new QVBoxLayout;
    auto* hint = new QLabel(tr("Right click: developer form. Click a pile: collect."), this);
    hint->setFont(Fonts::normal9());
    counters->addWidget(m_view);
    counters->addWidget(hint);
    counters->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);
    layout->addLayout(counters);
    layout->addWidget(earningsList(ApplicationStyle::Onyx), 0, Qt::AlignTop);
    layout->addWidget(earningsList(ApplicationStyle::Misty), 0, Qt::AlignTop);
    layout->addStretch(1);
}

// Builds one list with its own model and delegate, so the two schemes share no state. The delegate
// gets the scheme directly, while the list's base and highlight colours come from the same scheme
// through its palette.
QWidget* EarningsPage::earningsList(int scheme)
{
    const auto colorScheme = ApplicationStyle::ColorScheme(scheme);
    auto* list = new QListView(this);
    // The list is the parent of both delegate and model, since a view takes ownership of neither.
    auto* delegate = new CombinedEarningsListDelegate(list);
    delegate->setColorScheme(colorScheme);
    list->setItemDelegate(delegate);
    list->setModel(sampleEarnings(list));
    list->setFrameShape(QFrame::NoFrame);
    // Without tracking, the list would get mouse moves only while a button is held, and hovering
    // would go unnoticed.
    list->setMouseTracking(true);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, ApplicationStyle::colorSchemeColor(colorScheme, QPalette::Window));
    palette.setColor(QPalette::Highlight, ApplicationStyle::colorSchemeColor(colorScheme, QPalette::Highlight));
    list->setPalette(palette);
    // Reserves 36 pixels a row, which makes 216 for the six sample rows. The height is taken once,
    // so rows added later would not enlarge the list.
    list->setFixedSize(260, list->model()->rowCount() * 36);
    return list;
}

// Returning true ends the handling of the right click here, so the scene does not see it as well.
// Other events go on to the base class and then to the view, which keeps clicks on the piles
// working.
bool EarningsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::ContextMenu) {
        openForm();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// One form at a time, as the client's counters keep it.
void EarningsPage::openForm()
{
    // m_form is a QPointer and turns null when the form is deleted, so a new form is made and
    // connected only then. A form that still exists is reused, which also avoids connecting its
    // signals twice.
    if (!m_form) {
        m_form = new TestingEarningsNetworkWidget;
        connect(m_form, &TestingEarningsNetworkWidget::newEarningsTotal, m_scene, &AnimatedScene::setEarningsTotal);
        connect(m_form, &TestingEarningsNetworkWidget::newEarningsDelta, m_scene, &AnimatedScene::setEarningsDelta);
        connect(m_form, &TestingEarningsNetworkWidget::newNetworkTotal, m_scene, &AnimatedScene::setNetworkTotal);
        connect(m_form, &TestingEarningsNetworkWidget::newNetworkDelta, m_scene, &AnimatedScene::setNetworkDelta);
        // One signal carries both durations, so a lambda splits it over the two setters. With the
        // scene as context object, the connection ends when the scene is destroyed.
        connect(m_form, &TestingEarningsNetworkWidget::newAnimationDurations, m_scene, [this](int animation, int minimize) {
            m_scene->setAnimationDuration(animation);
            m_scene->setMinimizeDuration(minimize);
        });
        // The form has no parent and is a window of its own, so it would stay open after the page
        // is gone without this connection.
        connect(this, &QObject::destroyed, m_form, &QWidget::close);
    }
    m_form->raise();
    m_form->activateWindow();
    m_form->show();
}
