/*
 * Turns a session state into a text and a background colour for one label, and into the banner's
 * visibility. The texts and colours sit in a table shared by all instances, and
 * setConnectivityState() applies one entry of it.
 */
#include "mainwindow/connectivitywidget.h"

#include "util/fonts.h"
#include "widgets/elidedlabel.h"
#include "widgets/widgetutils.h"

#include <QColor>
#include <QHash>
#include <QVBoxLayout>

namespace {

struct Banner
{
    QString text;
    QColor color;
};

// Translated once, at the first use: a later language change keeps these texts.
const QHash<int, Banner>& banners()
{
    static const QHash<int, Banner> table = [] {
        const QString offline = ConnectivityWidget::tr("No internet connection");
        // Five of the states share this text, so the steps of a login look like one steady banner
        // to the user.
        const QString connecting = ConnectivityWidget::tr("Connecting");
        const QColor red("#f24c3d");
        const QColor orange("#ff8201");
        return QHash<int, Banner>{
            {SessionManager::NotReachable, {offline, red}},
            {SessionManager::CheckingReachability, {connecting, orange}},
            {SessionManager::ReconnectingToJabber, {connecting, orange}},
            {SessionManager::Reachable, {connecting, orange}},
            {SessionManager::LoggingIn, {connecting, orange}},
            {SessionManager::LoggedIn, {connecting, orange}},
            {SessionManager::Connected, {ConnectivityWidget::tr("Connected"), QColor("#74c31a")}},
            {SessionManager::WrappingUp, {ConnectivityWidget::tr("Wrapping Up"), orange}},
            {SessionManager::LoggedOut, {ConnectivityWidget::tr("Logged Out"), red}},
        };
    }();
    return table;
}

} // namespace

ConnectivityWidget::ConnectivityWidget(QWidget* parent)
    : QWidget(parent)
    , m_label(new ElidedLabel(this))
{
    setObjectName(QStringLiteral("ConnectivityWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_label);
    m_label->setAlignment(Qt::AlignCenter);
    // A label normally lets its parent's background show through; the banner's colour needs it
    // filled.
    m_label->setAutoFillBackground(true);
    m_label->setFont(Fonts::normal8());
    WidgetUtils::setForegroundColor(m_label, Qt::white);
}

void ConnectivityWidget::setConnectivityState(SessionManager::SessionState state)
{
    const QHash<int, Banner>& table = banners();
    // A state without an entry falls back to the offline banner, so the label gets a text and a
    // colour in each case.
    const Banner banner = table.value(state, table.value(SessionManager::NotReachable));
    m_label->setText(banner.text);
    WidgetUtils::setBackgroundColor(m_label, banner.color);
    // Relies on the numeric order of SessionState: values up to LoggedIn are shown and higher ones
    // hidden. A new state must therefore be placed on the right side of LoggedIn. The unsigned
    // cast turns a negative value such as -1 into a very large one, which hides the banner.
    setVisible(uint(state) <= uint(SessionManager::LoggedIn));
}
