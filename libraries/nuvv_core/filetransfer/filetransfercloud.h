#pragma once

#include "filetransfer/filetransfer.h"

// A file moved through cloud storage.
class FileTransferCloud : public FileTransfer
{
    Q_OBJECT

public:
    // A declined, canceled-by-peer or waiting cloud file stays offered for download:
    // its cloud copy remains.
    static FileTransfer::TransferState transferState(int status, bool incoming);
};
