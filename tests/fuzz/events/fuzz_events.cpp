// Chat events built from JSON and from engine history items whose custom data (stored by
// an earlier run, or by another client) may be anything. The first byte picks the
// history item's type.

#include "fuzzsupport.h"

#include "sim/historyitem.h"
#include "sim/datetime.h"
#include "sim/jid.h"
#include "storage/event.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

NUVV_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = NuvvFuzz::bytes(data, size);
    EventStorage::Event::createFromJson(QJsonDocument::fromJson(input).object()).toJson();

    if (input.isEmpty())
        return 0;
    nuvv::sim::HistoryItem item;
    item.setType(int(qint8(input.at(0))));
    item.setId("item");
    item.setConversation(nuvv::sim::jid(QStringLiteral("anna@talk.zubbapp.example")).get());
    item.setAuthor(nuvv::sim::jid(QStringLiteral("anna@talk.zubbapp.example/phone")).get());
    item.setTime(nuvv::sim::time(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)).get());
    const QByteArray customData = input.mid(1);
    item.setCustomData(customData.constData());
    EventStorage::Event::createFromHistoryItem(&item).toJson();
    return 0;
}
