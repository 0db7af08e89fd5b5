#pragma once

#include "filetransfer/filetransfer.h"
#include "storage/filetransferevent.h"

#include "nuvv/sigslot.h"
#include "nuvv/types.h"

#include <QString>

namespace nuvv {
class IFileShareSession;
} // namespace nuvv

// A file moved directly between the two parties through one of the engine's
// file-share sessions. The session belongs to the engine; its signals may also report
// other sessions, so each handler checks the id.
class FileTransferP2P : public FileTransfer, public sigslot::has_slots<sigslot::single_threaded>
{
    Q_OBJECT

public:
    // `path`: the file being sent; empty for an offered file.
    FileTransferP2P(nuvv::IFileShareSession* session, const QString& path, QObject* parent = nullptr);
    ~FileTransferP2P() override;

    EventStorage::Event* event() override { return &m_event; }
    bool isActive() const override { return !m_finished; }
    bool acceptFile(const QString& path) override;
    void rejectFile() override;
    void cancelFile() override;

    // Removes what the engine wrote of the received file, never a file of another name.
    void cleanup();

    static FileTransfer::TransferState transferState(int status, bool incoming);

public slots:
    void saveFile(const QString& localFile) override;
    void handleUpdateProgressChanged(nuvv::IFileShareSession* iFileShareSession);
    void handleTransferFinished(nuvv::IFileShareSession* iFileShareSession, nuvv::FILE_SHARING_HANGUP_REASON reason);

protected:
    void startTransfer() override;
    void onStatusChanged(int status) override;

private:
    bool isOwnSession(const nuvv::IFileShareSession* session) const;
    // A whole received file leaves the name only this transfer writes for the first free
    // one from the name asked for.
    void moveToFreeName();

    nuvv::IFileShareSession* m_session;
    EventStorage::FileTransferEvent m_event;
    // The path the user asked for, and the one of this transfer alone that the engine
    // writes; empty until accepted. Two files of one name received at once never meet.
    QString m_askedPath;
    QString m_acceptedPath;
    bool m_finished = false;
};
