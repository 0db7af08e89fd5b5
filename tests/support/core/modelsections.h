#pragma once

#include "models/abstractconversationmodel.h"
#include "testservice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardItem>
#include <QStringList>

namespace NuvvTest {

// The rows under a section's header; 0 without a header.
inline int sectionRows(const AbstractConversationModel& model, int section)
{
    const QStandardItem* header = model.findSectionItem(section);
    return header ? header->rowCount() : 0;
}

// One role of every row of a section, as text, in model order.
inline QStringList sectionColumn(const AbstractConversationModel& model, int section, int role)
{
    QStringList values;
    const QStandardItem* header = model.findSectionItem(section);
    for (int i = 0; header && i < header->rowCount(); ++i)
        values << header->child(i)->data(role).toString();
    return values;
}

// The user names each request on the path asked about ("usernames" of the bodies).
inline QList<QStringList> askedUserNamesByRequest(const TestService& service, const QString& path)
{
    QList<QStringList> requests;
    for (const LoggedRequest& request : service.requests(path)) {
        QStringList names;
        const QJsonArray asked = QJsonDocument::fromJson(request.body).object().value("usernames").toArray();
        for (const QJsonValue& name : asked)
            names << name.toString();
        requests << names;
    }
    return requests;
}

// Every user name the service was asked about on the path.
inline QStringList askedUserNames(const TestService& service, const QString& path)
{
    QStringList names;
    for (const QStringList& asked : askedUserNamesByRequest(service, path))
        names << asked;
    return names;
}

} // namespace NuvvTest
