#pragma once

#include "bugrpt/win/wmiprovider.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

class SystemDetailsPrivate;

// Gathers the machine's facts for a report on Qt's global thread pool. One object per
// report: connect finished, call runQuery, copy details() in the handler, deleteLater.
class SystemDetails : public QObject
{
    Q_OBJECT

public:
    enum DetailType {
        ComputerMakeAndModel = 0,
        OperatingSystem = 1,
        Processor = 2,
        MainBoard = 3,
        Bios = 4,
        TotalSystemMemory = 5,
        VideoCapabilities = 6,
        NetworkAdapters = 7,
        NetworkConfigurations = 8,
        Audio = 9,
        Camera = 10,
        GPUInfo = 11,
        DirectXInfo = 12,
    };
    Q_ENUM(DetailType)

    explicit SystemDetails(QObject* parent = nullptr);
    // Waits for a running collection to end.
    ~SystemDetails() override;

    // Where the WMI answers come from; this machine unless set. Takes effect with the
    // next runQuery.
    void setWmiProvider(std::shared_ptr<WmiProvider> provider);

    // The map of the last finished collection: entries 0 to 10 (never empty, "N/A" for
    // no value) and GPUInfo, DirectXInfo only when diagnostics exist. Empty before.
    QMap<DetailType, QString> details() const;

    // The text of system_info.txt: "Name: text" and a line feed per entry, in type order.
    static QByteArray toText(const QMap<DetailType, QString>& details);

public slots:
    // Starts a collection unless one is running. The monitors are read here, on the
    // object's thread (X11 is GUI-thread only); everything else on the pool.
    void runQuery();

signals:
    void finished();

private:
    void onCollected();

    std::unique_ptr<SystemDetailsPrivate> d;
};
