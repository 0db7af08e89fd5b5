#pragma once

#include <QDialog>
#include <QNetworkProxy>

class QLineEdit;

// Asks for the user name and password of a proxy that demands authentication and hands
// back the proxy with them. The credentials live only in that proxy.
class ProxyCredentialsDialog : public QDialog
{
    Q_OBJECT

public:
    ProxyCredentialsDialog(const QNetworkProxy& proxy, QWidget* parent = nullptr);
    ~ProxyCredentialsDialog() override;

    static QString proxyTypeName(QNetworkProxy::ProxyType type);

signals:
    void proxyChanged(const QNetworkProxy& proxy);

private:
    QNetworkProxy m_proxy;
    QLineEdit* m_user;
    QLineEdit* m_password;
};
