#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class EncryptedFile;

// Writes a 7-Zip archive of whole files, encrypted as a whole or plain, in bounded memory
// however large they are: their content goes through one LZMA2 stream into an encrypted
// scratch file beside the archive as it is written, and finish() puts the archive together
// from it, since its start header names the sizes of what follows. Nothing stays in memory
// but a piece at a time and the entries' names (whole, in UTF-16), sizes and checksums. The
// project's one 7-Zip writer.
class SevenZipWriter
{
public:
    struct Entry
    {
        QString name;
        // st_mode bits: file type and permissions.
        quint32 unixMode = 0;
        QDateTime accessed;
        QDateTime modified;
    };

    // The archive file as a whole: one cipher stream (the logs' archives), or plain.
    enum Output { Encrypted, Plain };

    // `stop` is asked between pieces: once it says yes, every step fails and no archive is
    // left behind.
    SevenZipWriter(const QString& archivePath, std::function<bool()> stop, Output output = Encrypted);
    ~SevenZipWriter();
    SevenZipWriter(const SevenZipWriter&) = delete;
    SevenZipWriter& operator=(const SevenZipWriter&) = delete;

    bool open();
    // Starts the next entry; write() gives its content.
    void addEntry(const Entry& entry);
    bool write(const QByteArray& data);
    // Writes the archive; false leaves none behind.
    bool finish();
    QString errorString() const;

    // The size of the pieces in which readers should hand the content over.
    static constexpr qint64 pieceSize = 256 * 1024;

private:
    struct Written
    {
        Entry entry;
        quint64 size = 0;
        quint32 crc = 0;
    };
    struct Compressor;

    bool compress(const QByteArray& data, bool last);
    bool fail(const QString& error);
    bool stopped();
    QByteArray header() const;
    bool assemble(const QByteArray& header);

    QString m_archivePath;
    QString m_scratchPath;
    std::function<bool()> m_stop;
    Output m_output;
    std::unique_ptr<EncryptedFile> m_scratch;
    std::unique_ptr<Compressor> m_compressor;
    QVector<Written> m_entries;
    quint64 m_packedSize = 0;
    QString m_error;
};
