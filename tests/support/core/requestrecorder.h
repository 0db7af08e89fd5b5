#pragma once

#include "requests/abstracthttprequest.h"
#include "requests/analyticsclienteventrequest.h"
#include "requests/analyticspersonalprofileeventrequest.h"
#include "sessionmanager.h"

#include <QChildEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace NuvvTest {

// The REST requests a session makes, in the order they are made (each request is a
// child of its session), with the bodies of the analytics events. A request is looked at
// on the next turn of the event loop, once it has been built and sent.
class RequestRecorder : public QObject
{
public:
    explicit RequestRecorder(SessionManager* session) { session->installEventFilter(this); }

    QStringList requests;
    QList<QJsonObject> profileEvents;
    QList<QJsonArray> clientEvents;

    void clear()
    {
        requests.clear();
        profileEvents.clear();
        clientEvents.clear();
    }
    // The requests of the given classes, in order.
    QStringList only(const QStringList& classes) const
    {
        QStringList found;
        for (const QString& name : requests) {
            if (classes.contains(name))
                found << name;
        }
        return found;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            QPointer<QObject> child = static_cast<QChildEvent*>(event)->child();
            QMetaObject::invokeMethod(this, [this, child] { record(child); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void record(QObject* child)
    {
        if (!qobject_cast<AbstractHttpRequest*>(child))
            return;
        requests << QString::fromLatin1(child->metaObject()->className());
        if (auto* profile = qobject_cast<AnalyticsPersonalProfileEventRequest*>(child))
            profileEvents << profile->profile();
        if (auto* client = qobject_cast<AnalyticsClientEventRequest*>(child))
            clientEvents << client->events();
    }
};

} // namespace NuvvTest
