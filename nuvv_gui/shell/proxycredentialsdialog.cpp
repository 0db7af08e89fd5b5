/*
 * Builds a small fixed-size form that names the proxy and takes a user name and password. The
 * dialog works on its own copy of the proxy: accepting writes both fields into that copy and emits
 * it through proxyChanged, while cancelling emits nothing.
 */
#include "shell/proxycredentialsdialog.h"

#include "widgets/button.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

ProxyCredentialsDialog::ProxyCredentialsDialog(const QNetworkProxy& proxy, QWidget* parent)
    : QDialog(parent)
    , m_proxy(proxy)
    , m_user(new QLineEdit(this))
    , m_password(new QLineEdit(this))
{
    m_user->setObjectName(QStringLiteral("userField"));
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setEchoMode(QLineEdit::Password);

    auto* form = new QFormLayout(this);
    // Long host names must wrap inside the fixed size, not be cut off.
    auto* title = new QLabel(tr("<b>Proxy Authentication Required</b>"), this);
    title->setWordWrap(true);
    form->addRow(title);
    // The three values are filled in together, lowest number first, so a percent sign in the host
    // name is not taken for a placeholder. An HTTP proxy on host "cache", port 3128, gives
    // "Authentication for HttpProxy proxy" and below it "cache:3128".
    auto* target = new QLabel(tr("Authentication for %0 proxy\n%1:%2")
                                  .arg(proxyTypeName(proxy.type()), proxy.hostName(), QString::number(proxy.port())),
                              this);
    target->setObjectName(QStringLiteral("proxyLabel"));
    target->setWordWrap(true);
    form->addRow(target);
    form->addRow(tr("Username:"), m_user);
    form->addRow(tr("Password:"), m_password);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = new Button(tr("Ok"), Button::Green, this);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    auto* cancel = new Button(tr("Cancel"), Button::Grey, this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addWidget(buttons);

    // The rows and these policies must be in place before the size is fixed below, since
    // heightForWidth() measures the layout as it stands.
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setFormAlignment(Qt::AlignHCenter | Qt::AlignTop);
    form->setLabelAlignment(Qt::AlignLeft);
    // Taller than 200 only when the wrapped proxy text needs it.
    setFixedSize(320, qMax(200, form->heightForWidth(320)));

    // Runs inside accept(), so with exec() the proxy is filled in and announced before exec()
    // returns. Empty fields are passed on as empty strings.
    connect(
        this, &QDialog::accepted, this,
        [this] {
            m_proxy.setUser(m_user->text());
            m_proxy.setPassword(m_password->text());
            emit proxyChanged(m_proxy);
        },
        Qt::DirectConnection);
}

ProxyCredentialsDialog::~ProxyCredentialsDialog() = default;

QString ProxyCredentialsDialog::proxyTypeName(QNetworkProxy::ProxyType type)
{
    // Both HTTP kinds share one name, and a type not listed here reads as "NoProxy".
    switch (type) {
    case QNetworkProxy::DefaultProxy:
        return QStringLiteral("DefaultProxy");
    case QNetworkProxy::Socks5Proxy:
        return QStringLiteral("Socks5Proxy");
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        return QStringLiteral("HttpProxy");
    case QNetworkProxy::FtpCachingProxy:
        return QStringLiteral("FtpProxy");
    default:
        return QStringLiteral("NoProxy");
    }
}
