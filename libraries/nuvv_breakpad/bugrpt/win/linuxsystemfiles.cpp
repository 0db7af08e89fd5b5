/*
 * Turns a system path into text in three steps: the path is mapped below SysRoot, the bytes are
 * read with a bound, and the result is kept only if it decodes as plain text. readValue and
 * readLines build on readText and so share its limit and its failure result.
 */
#include "bugrpt/win/linuxsystemfiles.h"

#include "util/sysroot.h"

#include <QDir>
#include <QFile>
#include <QTextCodec>

namespace LinuxSystemFiles {

namespace {

// Proc files report no size, so the bytes are read until the end or one past the limit,
// in small pieces: most files hold a few bytes.
QByteArray readBounded(QFile& file, bool* cut)
{
    const qint64 piece = 64 * 1024;
    QByteArray data;
    while (data.size() <= maxFileSize) {
        // The one byte past the limit tells a file of exactly maxFileSize, which stays whole, from
        // a longer one.
        const QByteArray chunk = file.read(qMin(piece, maxFileSize + 1 - data.size()));
        if (chunk.isEmpty())
            break;
        data += chunk;
    }
    *cut = data.size() > maxFileSize;
    if (*cut) {
        data.truncate(maxFileSize);
        // Ending at a newline also keeps the cut from splitting a UTF-8 sequence, which isText
        // would reject. Without a newline lastIndexOf gives -1 and nothing is kept.
        data.truncate(data.lastIndexOf('\n') + 1);
    }
    return data;
}

bool isText(const QString& text, const QTextCodec::ConverterState& state)
{
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return false;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\n') && c != QLatin1Char('\t')
            && c != QLatin1Char('\r'))
            return false;
    }
    return true;
}

} // namespace

QString readText(const QString& absolutePath)
{
    QFile file(SysRoot::path(absolutePath));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    bool cut = false;
    const QByteArray data = readBounded(file, &cut);
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(data.constData(), data.size(), &state);
    return isText(text, state) ? text : QString();
}

QString readValue(const QString& absolutePath)
{
    return readText(absolutePath).trimmed();
}

QStringList readLines(const QString& absolutePath)
{
    return readText(absolutePath).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList folders(const QString& absolutePath)
{
    return QDir(SysRoot::path(absolutePath)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace LinuxSystemFiles
