#pragma once

#include <QObject>

class QUrl;

// Takes the web addresses that Qt opens by itself (texts that open their external links) to
// DesktopLinks::open, so that a page the desktop cannot open is told as for every other link.
class WebLinkRoute : public QObject
{
    Q_OBJECT

public:
    // Routes http and https for the rest of the application's life.
    static void install();

    // Whether the desktop opened `url`, asked past the route.
    static bool askDesktop(const QUrl& url);

public slots:
    void openUrl(const QUrl& url);

private:
    explicit WebLinkRoute(QObject* parent);

    bool m_asking = false;
    bool m_answered = false;
    bool m_opened = false;
};
