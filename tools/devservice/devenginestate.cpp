#include "devenginestate.h"

#include "accountrecords.h"
#include "devdatabase.h"
#include "resterror.h"

#include "nuvv/sim.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace DevEngineState {

namespace {

bool store(DevDatabase& database, const QJsonObject& state, QString* error)
{
    try {
        DevDatabase::Transaction db(database);
        db.exec("INSERT OR REPLACE INTO engine_state (id, state) VALUES (1, ?)",
                {QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact))});
        db.commit();
        return true;
    } catch (const RestError& failure) {
        *error = failure.message;
        return false;
    }
}

// The stored state's text; null when none is stored.
QString storedState(DevDatabase& database)
{
    DevDatabase::Transaction db(database);
    return db.value("SELECT state FROM engine_state WHERE id = 1").toString();
}

bool import(const QString& text, QString* error)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parse);
    QString problem;
    if (!document.isObject()) {
        problem = parse.error != QJsonParseError::NoError
            ? QStringLiteral("no JSON: %1 at offset %2").arg(parse.errorString()).arg(parse.offset)
            : QStringLiteral("no JSON object");
    } else if (nuvv::sim::importServiceState(document.object(), &problem)) {
        return true;
    }
    *error = QStringLiteral("the stored engine state is damaged: %1").arg(problem);
    return false;
}

} // namespace

bool restore(DevDatabase& database, const QString& worldFile, QString* error)
{
    QString text;
    try {
        text = storedState(database);
    } catch (const RestError& failure) {
        *error = failure.message;
        return false;
    }
    if (text.isNull()) {
        if (!nuvv::sim::loadWorld(worldFile)) {
            *error = QStringLiteral("the engine cannot read the accounts, contacts or chats of %1").arg(worldFile);
            return false;
        }
        const QJsonObject state = nuvv::sim::exportServiceState();
        if (!store(database, state, error))
            return false;
        text = QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact));
    }
    return import(text, error);
}

bool save(DevDatabase& database, QString* error)
{
    return store(database, nuvv::sim::exportServiceState(), error);
}

void keep(DevDatabase& database)
{
    nuvv::sim::setPasswordChecker([&database](const QString& jid, const QString& password) {
        try {
            DevDatabase::Transaction db(database);
            const QString id = AccountRecords::idOf(db, jid);
            return !id.isEmpty() && AccountRecords::passwordOpens(db, id, password);
        } catch (const RestError&) {
            return false;
        }
    });
    nuvv::sim::setServiceChangeHandler([&database] {
        QString error;
        if (!save(database, &error))
            QTextStream(stderr) << "cannot store the engine state: " << error << Qt::endl;
    });
}

} // namespace DevEngineState
