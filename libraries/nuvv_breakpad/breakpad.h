#pragma once

#include <QMutex>
#include <QNetworkProxy>
#include <QObject>
#include <QString>

// The process's crash reporter. `main` owns the one instance; others reach it through
// instance(). It keeps what a crash or freeze report needs to know about the session.
class Breakpad : public QObject
{
    Q_OBJECT

public:
    explicit Breakpad(QObject* parent = nullptr);
    ~Breakpad() override;

    // Null before construction and after destruction.
    static Breakpad* instance();

    // The service's web site, the support address of crash and freeze reports. Any thread.
    QString webBaseUrl() const;
    void setWebBaseUrl(const QString& url);

    // What a report tells of the user's session. Any thread.
    QString language() const;
    void setLanguage(const QString& language);
    QNetworkProxy proxy() const;
    void setProxy(const QNetworkProxy& proxy);
    // The signed-in login name, the service account and its current token; all empty
    // after logoutCompleted. The token is never logged.
    QString loginName() const;
    QString accountId() const;
    QString restToken() const;
    void loginCompleted(const QString& loginName);
    void restAuthorized(const QString& accountId);
    void restTokenRefreshed(const QString& token);
    void logoutCompleted();

private:
    mutable QMutex m_mutex;
    QString m_webBaseUrl;
    QString m_language;
    QNetworkProxy m_proxy;
    QString m_loginName;
    QString m_accountId;
    QString m_restToken;
};
