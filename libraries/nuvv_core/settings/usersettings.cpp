/*
 * Writes one user's settings as a JSON object and reads them back. The general settings and each
 * contact's table go through SettingsEntries, while devices and alerts are turned into small
 * objects here. Reading is lenient: text that doesn't parse gives an empty record, and unusable
 * parts are dropped or replaced by fallbacks instead of failing the whole.
 */
#include "settings/usersettings.h"

#include "settings/settingsentries.h"
#include "talk/jsonvalue.h"
#include "util/logging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Member names shared by toJson and fromJson. Changing one leaves the values already stored under
// the old name unread.
const QString kSettings = QStringLiteral("settings");
const QString kDeviceList = QStringLiteral("deviceList");
const QString kJidSettings = QStringLiteral("jidSettings");
const QString kAlertSettings = QStringLiteral("alertSettings");
const QString kDeviceType = QStringLiteral("deviceType");
const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");
const QString kType = QStringLiteral("type");
const QString kPlaySound = QStringLiteral("playSound");

} // namespace

QByteArray UserSettings::toJson() const
{
    QJsonArray devices;
    for (const talk::Device& device : deviceList)
        devices.append(QJsonObject{{kDeviceType, device.kind()}, {kId, device.id()}, {kName, device.name()}});

    QJsonArray contacts;
    for (auto it = jidSettings.cbegin(); it != jidSettings.cend(); ++it)
        contacts.append(QJsonObject{{SettingsEntries::keyKey, it.key()}, {SettingsEntries::valueKey, SettingsEntries::toJson(it.value())}});

    QJsonArray alerts;
    // An alert is stored as its type and its enabled flag alone; fromJson gets everything else
    // from constructing an AlertSound of that type.
    for (const AlertSound& alert : alertSettings)
        alerts.append(QJsonObject{{kType, int(alert.type())}, {kPlaySound, alert.isEnabled()}});

    const QJsonObject object{{kSettings, SettingsEntries::toJson(settings)},
                             {kDeviceList, devices},
                             {kJidSettings, contacts},
                             {kAlertSettings, alerts}};
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

UserSettings UserSettings::fromJson(const QByteArray& data)
{
    UserSettings record;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qCWarning(lcCore) << "Unreadable user settings:" << parseError.errorString();
        return record;
    }
    // Valid JSON whose root is an array gives an empty object here, without a warning.
    const QJsonObject object = document.object();

    record.settings = SettingsEntries::fromJson(talk::json::toArray(object.value(kSettings)));

    const QJsonArray devices = talk::json::toArray(object.value(kDeviceList));
    for (const QJsonValue& value : devices) {
        const QJsonObject device = value.toObject();
        record.deviceList.append(talk::Device(talk::json::toString(device.value(kId)),
                                              talk::json::toString(device.value(kName)),
                                              talk::json::toInt(device.value(kDeviceType))));
    }

    const QJsonArray contacts = talk::json::toArray(object.value(kJidSettings));
    for (const QJsonValue& value : contacts) {
        const QJsonObject contact = value.toObject();
        // A contact listed twice keeps the later table whole; the two are not merged.
        record.jidSettings.insert(talk::json::toString(contact.value(SettingsEntries::keyKey)),
                                  SettingsEntries::fromJson(talk::json::toArray(contact.value(SettingsEntries::valueKey))));
    }

    const QJsonArray alerts = talk::json::toArray(object.value(kAlertSettings));
    for (const QJsonValue& value : alerts) {
        const QJsonObject alert = value.toObject();
        // The fallback -1 makes an alert without a type fail the range check below, so it isn't
        // taken for type 0.
        const int type = talk::json::toInt(alert.value(kType), -1);
        if (type < 0 || type >= AlertSound::TypeCount)
            continue;
        AlertSound sound(static_cast<AlertSound::Type>(type));
        sound.setEnabled(talk::json::toBool(alert.value(kPlaySound)));
        // The type serves as the wanted position, limited to the current size because insert needs
        // an index within the list. Alerts stored in the order 2, 0, 1 give [2], then [0, 2], then
        // [0, 1, 2].
        record.alertSettings.insert(qMin(type, record.alertSettings.size()), sound);
    }
    return record;
}
