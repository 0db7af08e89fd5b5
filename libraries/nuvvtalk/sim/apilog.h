#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

namespace nuvv::sim {

struct ApiLogLine;

// A session's two API logs: the traffic with the service (the first file) and the
// client's calls (the second). Secrets never reach either file: passwords and the
// log key are written as stars. With a key every line is sealed on its own
// (AES-128-GCM, fresh IV, Base64), so a file cut off by a crash or opened again keeps
// every whole line readable and a wrong key reads nothing; without a key lines are
// plain text. A file's bytes never reach the traffic file: the pieces and acknowledgements
// of a transfer are counted and written as one line with their sizes. A file with a size
// limit never grows past it: a line that does not fit is left out.
class ApiLog
{
public:
    enum File { Traffic, Calls };

    ApiLog();
    ~ApiLog();
    ApiLog(const ApiLog&) = delete;
    ApiLog& operator=(const ApiLog&) = delete;

    // Applies to lines written from now on; an empty key writes plain text.
    void setKey(const QByteArray& key);
    // Appends to `path` from now on; an empty path closes the file. A size limit of 0
    // has no limit.
    void setFile(File file, const QString& path, quint64 sizeLimit);
    // Called once when a line did not fit into a file's size limit, until a file is set
    // again.
    void setLimitReachedHandler(std::function<void()> handler) { m_limitReached = std::move(handler); }

    void logCall(const QString& operation, const QVariantList& arguments);
    void logTraffic(bool outgoing, const QJsonObject& message);

    // The lines of a log file, decrypted with `key` (none: plain text). Lines that do
    // not decrypt are left out.
    static QStringList read(const QString& path, const QByteArray& key);
    // Every line of a log file with where it lies, those that do not decrypt with a null text.
    static QList<ApiLogLine> readLines(const QString& path, const QByteArray& key);

private:
    // Pieces and acknowledgements of one transfer, each way, in the traffic file.
    struct TransferTally
    {
        QJsonObject about;
        int pieces[2] = {0, 0};
        qint64 bytes[2] = {0, 0};
        int acks[2] = {0, 0};
    };

    // True when the message was a transfer's piece or acknowledgement, now counted.
    bool tallyTransfer(bool outgoing, const QJsonObject& message);
    // Writes the line of every counted transfer.
    void writeTransfers();
    void write(File file, const QString& text);

    QByteArray m_key;
    std::unique_ptr<QFile> m_files[2];
    quint64 m_limits[2] = {0, 0};
    bool m_limitReported = false;
    // Lines left out of each file since it was set because they did not fit.
    int m_leftOut[2] = {0, 0};
    QMap<QString, TransferTally> m_transfers;
    std::function<void()> m_limitReached;
};

} // namespace nuvv::sim
