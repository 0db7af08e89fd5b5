#pragma once

#include <QMetaType>
#include <QStringList>

// What the call-quality feedback needs to know of a finished call.
struct CallData
{
    // Every person who joined, in order of first arrival, each once.
    QStringList participants;
    // Milliseconds since the epoch.
    qint64 startTime = 0;
    qint64 endTime = 0;
    // The call was in progress at some point.
    bool wasEstablished = false;
    bool isOutgoing = false;
    bool hasVideo = false;
    bool hasPhoneSession = false;
};

Q_DECLARE_METATYPE(CallData)
