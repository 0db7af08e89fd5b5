/*
 * Builds a single row with the amount, a short note and the button. The amount is plain text that
 * setCashoutValue() replaces, with no parsing or formatting here. A click reaches the session
 * manager through the Factory singleton, so the widget keeps no pointer to either.
 */
#include "mainwindow/cashoutwidget.h"

#include "factory.h"
#include "sessionmanager.h"
#include "settings/settings.h"
#include "util/fonts.h"
#include "widgets/button.h"
#include "widgets/elidedlabel.h"
#include "widgets/widgetutils.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

const QPixmap& cashoutCoin()
{
    // Rendered at the first call and then shared. It may not become a namespace-level constant,
    // because a QPixmap needs the application object to exist first.
    static const QPixmap coin = QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/coin_black_14x14.svg"))
                                    .pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off);
    return coin;
}

QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent)
{
    // The parent owns the label, so callers need not delete it.
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setFont(font);
    return label;
}

} // namespace

CashoutWidget::CashoutWidget(QWidget* parent)
    : RoundedRectWidget(WidgetUtils::AllCorners, parent)
    , m_amountLabel(textLabel(tr("N/A"), Fonts::bold10(), this))
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setObjectName(QStringLiteral("CashoutWidget"));
    WidgetUtils::setBackgroundColor(this, QColor("#ededed"));

    auto* coin = new QLabel(this);
    coin->setObjectName(QStringLiteral("coinLabel"));
    WidgetUtils::setLabelPixmap(coin, cashoutCoin());
    m_amountLabel->setObjectName(QStringLiteral("amountLabel"));

    auto* note = new ElidedLabel(tr("ZubbCoins to cash out in your chosen currency."), this);
    note->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    note->setFont(Fonts::normal10());

    auto* button = new Button(tr("Cashout"), Button::Green, this);
    button->setObjectName(QStringLiteral("cashoutButton"));
    button->setIconSize(QSize(16, 12));
    button->setIcon(QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/wallet_icn.svg")));
    connect(button, &Button::clicked, this, [] {
        // Looked up at the click and not in the constructor, so the widget can be built before the
        // session manager exists. Until there is one, a click does nothing.
        Factory* factory = Factory::instance();
        if (factory && factory->sessionManager())
            factory->sessionManager()->openWebPage(SessionManager::Cashout, factory->settings()->language());
    });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(4);
    layout->addWidget(textLabel(tr("You have"), Fonts::normal10(), this));
    layout->addWidget(coin);
    layout->addWidget(m_amountLabel);
    layout->addWidget(note);
    // Takes up spare width between the note and the button, which keeps the button at the right
    // edge.
    layout->addStretch();
    layout->addWidget(button);
}

void CashoutWidget::setCashoutValue(const QString& value)
{
    m_amountLabel->setText(value);
}
