#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Turns recorded 16-bit interleaved PCM into an AAC file; the container follows the
// file name's extension (.m4a for voice messages). Input and output share the sample
// rate and the channel count. The encoder (FFmpeg) lives in the module nuvv_aacencoder,
// loaded by the first encoding: the codec libraries stay out of the start.
class AACAudioEncoder
{
public:
    QString fileName() const { return m_fileName; }
    void setFileName(const QString& fileName);
    qint64 bitRate() const { return m_bitRate; }
    void setBitRate(qint64 bitRate) { m_bitRate = bitRate; }
    int sampleRate() const { return m_sampleRate; }
    void setSampleRate(int sampleRate) { m_sampleRate = sampleRate; }
    int channels() const { return m_channels; }
    void setChannels(int channels) { m_channels = channels; }

    // Writes the whole file; false on any failure, leaving what was written, and when the
    // encoder module cannot be loaded. A last block shorter than one frame is completed
    // with silence.
    bool encode(const QByteArray& pcm);

private:
    QString m_fileName;
    qint64 m_bitRate = 256000;
    int m_sampleRate = 44100;
    int m_channels = 2;
};
