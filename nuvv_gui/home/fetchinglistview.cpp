/*
 * Shows a list under an overlay that carries a spinner and a status line. showFetching() starts
 * the spinner, showFetchResult() ends it and leaves the empty note if there are still no rows, and
 * rows arriving through setModel() or rowsInserted() hide the overlay. hasRows() steers the first
 * three.
 */
#include "home/fetchinglistview.h"

#include "util/fonts.h"
#include "widgets/rotatingpixmapanimation.h"
#include "widgets/widgetutils.h"

#include <QLabel>
#include <QVBoxLayout>

FetchingListView::FetchingListView(const QString& emptyText, QWidget* parent)
    : QListView(parent)
    , m_emptyText(emptyText)
    , m_overlay(new QWidget(this))
    , m_spinnerLabel(new QLabel(m_overlay))
    , m_statusLabel(new QLabel(tr("Fetching, please wait..."), m_overlay))
    , m_spinner(RotatingPixmapAnimation::createSpinner(QSize(56, 56), this))
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Plain);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    WidgetUtils::setBackgroundColor(viewport(), Qt::transparent);

    m_overlay->setObjectName(QStringLiteral("fetchOverlay"));
    m_spinnerLabel->setObjectName(QStringLiteral("spinnerLabel"));
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setFont(Fonts::normal10());
    WidgetUtils::setForegroundColor(m_statusLabel, Qt::gray);
    auto* layout = new QVBoxLayout(m_overlay);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addStretch(1);
    layout->addWidget(m_spinnerLabel, 0, Qt::AlignHCenter);
    layout->addWidget(m_statusLabel, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    // The label is the connection's context, so no frame is delivered once it is destroyed.
    connect(m_spinner, &RotatingPixmapAnimation::pixmapRotated, m_spinnerLabel,
            [this](const QPixmap& frame) { WidgetUtils::setLabelPixmap(m_spinnerLabel, frame); });
}

QSize FetchingListView::sizeHint() const
{
    // The delegate is asked with a default option and an invalid index, so it must cope with both.
    return itemDelegate()->sizeHint(QStyleOptionViewItem(), QModelIndex());
}

void FetchingListView::setModel(QAbstractItemModel* model)
{
    QListView::setModel(model);
    if (hasRows()) {
        m_overlay->hide();
        m_spinner->stopRotation();
    }
}

void FetchingListView::showFetching()
{
    // Rows already shown are not covered while more are fetched.
    if (hasRows())
        return;
    m_statusLabel->setText(tr("Fetching, please wait..."));
    m_statusLabel->show();
    m_spinnerLabel->show();
    m_spinner->startRotation();
    m_overlay->show();
}

void FetchingListView::showFetchResult()
{
    if (hasRows()) {
        m_statusLabel->hide();
    } else {
        m_statusLabel->setText(m_emptyText);
        m_statusLabel->show();
    }
    m_spinnerLabel->hide();
    m_spinner->stopRotation();
}

void FetchingListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // The overlay is a plain child that no layout manages, so it has to follow the view's size
    // here.
    m_overlay->resize(size());
}

void FetchingListView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QListView::rowsInserted(parent, start, end);
    m_overlay->hide();
    m_spinner->stopRotation();
}

bool FetchingListView::hasRows() const
{
    // There is no model until setModel() is called.
    return model() && model()->rowCount() > 0;
}
