#pragma once

#include "support/devservice/devserviceprocess.h"
#include "support/gui/clientprofile.h"
#include "support/gui/xtools.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTest>

#include <algorithm>
#include <functional>
#include <vector>

// A built ZubbAppBeta under Xvfb seen from outside: signed in through its windows, its
// windows' pictures, and the coloured buttons in them found and clicked.
namespace RunningClient {

// The window's width and height; an empty size when it is gone.
inline QSize windowSize(const QString& window)
{
    QString shape;
    if (!XTools::run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window},
                     &shape))
        return QSize();
    QSize size;
    for (const QString& line : shape.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("WIDTH=")))
            size.setWidth(line.mid(6).toInt());
        if (line.startsWith(QLatin1String("HEIGHT=")))
            size.setHeight(line.mid(7).toInt());
    }
    return size;
}

inline bool clickAt(const QString& window, const QPoint& point)
{
    return XTools::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(point.x()),
                            QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// The first visible window whose whole title is `title`, without waiting; empty when none shows.
inline QString visibleWindow(const QString& title)
{
    QString windows;
    XTools::run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                 QStringLiteral("^%1$").arg(title)},
                &windows);
    return windows.section(QLatin1Char('\n'), 0, 0);
}

// The top-level windows shown now, pop-ups among them (xdotool's visible search misses
// those without a window manager's state).
inline QStringList shownWindows()
{
    QString tree;
    if (!XTools::run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")}, &tree))
        return {};
    QStringList shown;
    for (const QString& line : tree.split(QLatin1Char('\n'))) {
        const QString window = line.trimmed().section(QLatin1Char(' '), 0, 0);
        QString details;
        if (window.startsWith(QLatin1String("0x"))
            && XTools::run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}, &details)
            && details.contains(QLatin1String("IsViewable")))
            shown.append(window);
    }
    return shown;
}

// The window as it shows now, saved to `path` too; a null image when it could not be taken.
inline QImage picture(const QString& window, const QString& path)
{
    if (!XTools::run(QStringLiteral("import"), {QStringLiteral("-window"), window, path}))
        return QImage();
    return QImage(path);
}

// The bounds of the areas of colour `colour` in `image` at least `smallest` pixels large,
// left to right (a button's icon leaves holes in its area).
inline QList<QRect> areas(const QImage& image, const QColor& colour, int smallest)
{
    const QRgb wanted = colour.rgb();
    const auto matches = [&image, wanted](int x, int y) {
        const QRgb pixel = image.pixel(x, y);
        return qAbs(qRed(pixel) - qRed(wanted)) <= 6 && qAbs(qGreen(pixel) - qGreen(wanted)) <= 6
            && qAbs(qBlue(pixel) - qBlue(wanted)) <= 6;
    };
    std::vector<bool> seen(size_t(image.width()) * size_t(image.height()), false);
    QList<QRect> found;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (seen[size_t(y) * size_t(image.width()) + size_t(x)] || !matches(x, y))
                continue;
            // One area, filled from here.
            QRect bounds(x, y, 1, 1);
            int count = 0;
            QList<QPoint> open{QPoint(x, y)};
            seen[size_t(y) * size_t(image.width()) + size_t(x)] = true;
            while (!open.isEmpty()) {
                const QPoint point = open.takeLast();
                ++count;
                bounds |= QRect(point, QSize(1, 1));
                for (const QPoint& step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint next = point + step;
                    if (!image.rect().contains(next))
                        continue;
                    const size_t at = size_t(next.y()) * size_t(image.width()) + size_t(next.x());
                    if (!seen[at] && matches(next.x(), next.y())) {
                        seen[at] = true;
                        open.append(next);
                    }
                }
            }
            if (count >= smallest)
                found.append(bounds);
        }
    }
    std::sort(found.begin(), found.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    return found;
}

// The centres of the round buttons of colour `colour` and 28 pixels across in `image`,
// left to right.
inline QList<QPoint> buttons(const QImage& image, const QColor& colour)
{
    QList<QPoint> centres;
    for (const QRect& area : areas(image, colour, 250)) {
        if (qAbs(area.width() - 28) <= 3 && qAbs(area.height() - 28) <= 3)
            centres.append(area.center());
    }
    return centres;
}

// The first pixel of colour `colour` from `from` on in steps of `step`; (-1, -1) when the
// picture ends first.
inline QPoint firstOf(const QImage& image, const QColor& colour, QPoint from, const QPoint& step)
{
    for (; image.rect().contains(from); from += step) {
        const QRgb pixel = image.pixel(from);
        if (qAbs(qRed(pixel) - colour.red()) <= 4 && qAbs(qGreen(pixel) - colour.green()) <= 4
            && qAbs(qBlue(pixel) - colour.blue()) <= 4)
            return from;
    }
    return QPoint(-1, -1);
}

// Types `user` and `password` into the login window once `serviceAnswered` holds, passes
// a first sign-in's onboarding pages with Next, and returns the main window; empty when
// it did not come.
inline QString signIn(const QString& user, const QString& password, const std::function<bool()>& serviceAnswered)
{
    const QString login = XTools::findWindow(QStringLiteral("Welcome to ZubbAppBeta"));
    if (login.isEmpty() || !QTest::qWaitFor(serviceAnswered, 30000))
        return QString();
    // Until the service answered, the page shows its spinner.
    QTest::qWait(500);
    if (!XTools::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), login})
        || !XTools::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), user})
        || !XTools::xdotool({QStringLiteral("key"), QStringLiteral("Tab")})
        || !XTools::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), password})
        || !XTools::xdotool({QStringLiteral("key"), QStringLiteral("Return")}))
        return QString();
    QString mainWindow;
    for (int page = 0; page < 10 && mainWindow.isEmpty(); ++page) {
        QTest::qWait(2000);
        // The development service offers an update: "Not now", at the right end of the offer.
        const QString offer = visibleWindow(QStringLiteral("ZubbApp [0-9.]+"));
        const QSize offerSize = offer.isEmpty() ? QSize() : windowSize(offer);
        if (!offerSize.isEmpty() && !clickAt(offer, QPoint(offerSize.width() - 52, offerSize.height() - 26)))
            return QString();
        mainWindow = visibleWindow(QStringLiteral("ZubbAppBeta"));
        if (!mainWindow.isEmpty())
            break;
        // The wizard's Next sits at the right end of its button bar, which stands higher
        // on the last page: a point inside the button on each.
        const QSize size = windowSize(login);
        if (size.isEmpty() || !clickAt(login, QPoint(size.width() - 50, size.height() - 34)))
            return QString();
    }
    return mainWindow;
}

// Puts `window` at the screen's top left corner with the given size: the main window
// places itself at the screen's right edge, partly outside it, once its pages are shown.
inline bool place(const QString& window, const QSize& size)
{
    return XTools::xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), window, QStringLiteral("0"),
                            QStringLiteral("0")})
        && XTools::xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), window,
                            QString::number(size.width()), QString::number(size.height())});
}

// Starts `service` on the data folder `data` with the demo world `world` (its accounts'
// passwords quick to check); false when it did not start.
inline bool startDemoService(DevServiceProcess& service, const QString& data, const QString& world)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZUBB_ENGINE_WORLD"), world);
    environment.remove(QStringLiteral("ZUBB_ENGINE_SOCKET"));
    return service.startOn(data, {QStringLiteral("--world"), world, QStringLiteral("--hash-iterations"),
                                  QStringLiteral("1000")},
                           environment);
}

// Starts `program` as `client` on the X server with a profile of its own under `root`,
// pointed at the development service `service`, its output written to `log`; false when it
// did not start.
inline bool start(QProcess& client, const QString& program, const DevServiceProcess& service, const QString& root,
                  const QString& log)
{
    client.setProcessEnvironment(XTools::onScreen(NuvvTest::clientProfile(service.clientEnvironment(), root)));
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.setStandardOutputFile(log);
    client.start(program, QStringList());
    return client.waitForStarted();
}

// Starts `program` as `client` against `service` with its profile and log in `folder`
// ("client", "client.log") and signs `user` in once the service answered the client's
// connectivity check; the main window, empty when it did not come.
inline QString startSignedIn(QProcess& client, const QString& program, DevServiceProcess& service,
                             const QString& folder, const QString& user, const QString& password)
{
    if (!start(client, program, service, folder + QStringLiteral("/client"), folder + QStringLiteral("/client.log")))
        return QString();
    return signIn(user, password,
                  [&service] { return service.requestCount(QStringLiteral("/conectivitiycheck")) > 0; });
}

// Hands `arguments` to the running `client` through a second start of its program in its
// environment; the second start's exit code, -1 when it did not end. A client too busy to
// answer within the hand-off's time (exit code 7, as on a loaded machine) is asked again.
inline int secondStart(const QProcess& client, const QStringList& arguments)
{
    constexpr int handOffFailed = 7;
    for (int attempt = 1;; ++attempt) {
        QProcess second;
        second.setProcessEnvironment(client.processEnvironment());
        second.start(client.program(), arguments);
        if (!second.waitForFinished(30000) || second.exitStatus() != QProcess::NormalExit)
            return -1;
        if (second.exitCode() != handOffFailed || attempt == 5)
            return second.exitCode();
    }
}

// Asks a still running `client` to quit, and kills it when it does not end.
inline void quit(QProcess& client)
{
    if (client.state() == QProcess::NotRunning)
        return;
    secondStart(client, {QStringLiteral("/quit")});
    if (!client.waitForFinished(30000)) {
        client.kill();
        client.waitForFinished();
    }
}

} // namespace RunningClient
