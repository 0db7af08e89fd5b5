#include "filetransfer/filetransfercloud.h"

FileTransfer::TransferState FileTransferCloud::transferState(int status, bool incoming)
{
    return commonTransferState(status, incoming,
                               incoming ? TransferState::WaitingIncoming : TransferState::WaitingOutgoing);
}
