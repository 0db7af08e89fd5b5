#pragma once

#include <QObject>

// A file the user sends or receives.
class FileTransfer : public QObject
{
    Q_OBJECT

public:
    // Stored as the "status" of the transfer's chat event, so the numbers must not change;
    // an event without a status holds 0.
    enum Status {
        Waiting = 1,
        Accepted = 2,
        Transferring = 3,
        Completed = 4,
        PeerDeclined = 5,
        Declined = 6,
        PeerCanceled = 7,
        CanceledIncoming = 8,
        CanceledOutgoing = 9,
        Failed = 10,
        TransferError = 11,
        AcceptedElsewhere = 12,
    };
    Q_ENUM(Status)
};
