#include "util/linux/xdgautostartentry.h"

#include "util/logging.h"
#include "util/programnames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

void XdgAutostartEntry::install(const QString& programPath)
{
    const QString path = filePath();
    const QByteArray content = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n")
                                   .arg(QString(Util::organizationName), execValue(programPath))
                                   .toUtf8();
    // Every start asks for the entry: one that already says this stays, without the
    // write and the wait for the disk that a replacement costs.
    // Only a regular file is read: opening a named pipe would wait for a writer.
    const QFileInfo present(path);
    if (present.isFile() && present.size() == content.size()) {
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
            return;
    }
    QSaveFile file(path);
    if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly) || file.write(content) < 0
        || !file.commit())
        qCWarning(lcShared) << "[ERR] Writing the autostart entry" << path << "failed:" << file.errorString();
}

void XdgAutostartEntry::remove()
{
    QFile::remove(filePath());
}

QString XdgAutostartEntry::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
        + Util::organizationName + QStringLiteral(".desktop");
}

QString XdgAutostartEntry::execValue(const QString& path)
{
    // Inside a quoted argument '"', '`', '$' and '\' take a backslash; '%' starts a
    // field code and is doubled.
    QString argument;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            argument += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            argument += QLatin1Char('%');
        argument += c;
    }
    argument = QLatin1Char('"') + argument + QLatin1Char('"');

    // The key's value is a string, whose own escapes apply on top.
    QString value;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\'))
            value += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            value += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            value += QLatin1String("\\t");
        else
            value += c;
    }
    return value;
}

AutostartEntry& AutostartEntry::system()
{
    static XdgAutostartEntry entry;
    return entry;
}
