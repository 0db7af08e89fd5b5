#pragma once

#include <QMutex>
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

private:
    mutable QMutex m_mutex;
    QString m_webBaseUrl;
};
