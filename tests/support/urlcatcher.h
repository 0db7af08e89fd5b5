#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace NuvvTest {

// Collects the URLs the desktop services are asked to open, once registered with
// QDesktopServices::setUrlHandler(scheme, catcher, "open").
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url);
};

} // namespace NuvvTest
