#pragma once

#include "support/breakpad/archiveentries.h"

#include <K7Zip>
#include <KZip>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>

// A crash report as the development service kept it in <data>/crash-reports/<id>/, every
// entry read back twice: with KArchive and with the 7z command, which must agree.
namespace KeptReport {

// Every file of an archive as the 7z command extracts it: path → content; empty when it
// does not extract.
inline QMap<QString, QByteArray> sevenZipEntries(const QByteArray& archive, const QString& suffix)
{
    QMap<QString, QByteArray> entries;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("archive") + suffix);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(archive) != archive.size())
        return entries;
    file.close();
    const QString out = folder.filePath(QStringLiteral("out"));
    QProcess sevenZip;
    sevenZip.start(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-o") + out, path});
    if (!sevenZip.waitForFinished(30000) || sevenZip.exitStatus() != QProcess::NormalExit || sevenZip.exitCode() != 0)
        return entries;
    QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile entry(it.next());
        if (entry.open(QIODevice::ReadOnly))
            entries.insert(QDir(out).relativeFilePath(entry.fileName()), entry.readAll());
    }
    return entries;
}

// The entries of `archive` (a ZIP or, with suffix ".7z", a 7-Zip archive), read by both
// readers; fails the test when they differ or when there are none.
inline QMap<QString, QByteArray> readBoth(const QByteArray& archive, const QString& suffix, const QString& what)
{
    const QMap<QString, QByteArray> byKArchive =
        suffix == QLatin1String(".7z") ? archiveEntries<K7Zip>(archive) : archiveEntries<KZip>(archive);
    const QMap<QString, QByteArray> by7z = sevenZipEntries(archive, suffix);
    if (byKArchive.isEmpty() || by7z.isEmpty())
        QTest::qFail(qPrintable(what + QStringLiteral(" did not open")), __FILE__, __LINE__);
    else if (byKArchive != by7z)
        QTest::qFail(qPrintable(what + QStringLiteral(": KArchive read ") + QStringList(byKArchive.keys()).join(QLatin1Char(','))
                                + QStringLiteral(", 7z ") + QStringList(by7z.keys()).join(QLatin1Char(','))),
                     __FILE__, __LINE__);
    return byKArchive;
}

inline bool isUtf8(const QByteArray& text)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForMib(106)->toUnicode(text.constData(), text.size(), &state);
    return state.invalidChars == 0;
}

struct Expected
{
    // "SIGSEGV", "SIGABRT", ...: the signal the dump names.
    QByteArray signal;
    // A line of the crashed session's trace log before its last record.
    QByteArray traceLine;
    // Whether the client had run in this profile before: then the logs of that run are in.
    bool rotatedLogs = false;
    // The words that may not be in any entry.
    QList<QByteArray> secrets;
    // The SHA-256 digests (hex) of the tokens: no run of 64 hexadecimal digits in any
    // entry may have one of them.
    QStringList tokenDigests;
    // Where the client wrote its dumps.
    QString dumpFolder;
};

// Every text the report carries, by name: the entries of both ZIPs and of every 7-Zip
// piece in them.
using Texts = QMap<QString, QByteArray>;

inline void checkSecrets(const Texts& texts, const Expected& expected)
{
    static const QRegularExpression hexRun(QStringLiteral("[0-9a-fA-F]{64}"));
    const QSet<QString> digests(expected.tokenDigests.begin(), expected.tokenDigests.end());
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
        for (const QByteArray& secret : expected.secrets)
            QVERIFY2(!it.value().contains(secret), qPrintable(it.key() + QStringLiteral(" holds ") + QString::fromUtf8(secret)));
        auto runs = hexRun.globalMatch(QString::fromLatin1(it.value()));
        while (runs.hasNext()) {
            const QString run = runs.next().captured();
            const QString digest =
                QString::fromLatin1(QCryptographicHash::hash(run.toLatin1(), QCryptographicHash::Sha256).toHex());
            QVERIFY2(!digests.contains(digest), qPrintable(it.key() + QStringLiteral(" holds a token")));
        }
    }
}

// Reads the report in `folder` and checks each part of it against `expected`.
inline void check(const QString& folder, const Expected& expected)
{
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 2);
    QVERIFY(files.contains(QStringLiteral("attachment.zip")));
    QString dumpZip = files.at(0) == QLatin1String("attachment.zip") ? files.at(1) : files.at(0);
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f-]{36}\\.zip$")).match(dumpZip).hasMatch(), qPrintable(dumpZip));

    const auto readFile = [&folder](const QString& name) {
        QFile file(QDir(folder).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    Texts texts;

    // The dump names the signal; once sent it is gone from the client's folder.
    const QMap<QString, QByteArray> dump = readBoth(readFile(dumpZip), QStringLiteral(".zip"), dumpZip);
    if (QTest::currentTestFailed())
        return;
    const QString dumpName = dumpZip.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".dmp");
    QCOMPARE(dump.keys(), QStringList{dumpName});
    QVERIFY2(dump.first().startsWith("Signal: ") && dump.first().left(40).contains(expected.signal),
             dump.first().left(40).constData());
    QVERIFY(dump.first().contains("\nBacktrace:\n") && dump.first().contains("\nMaps:\n"));
    QVERIFY(!QFile::exists(QDir(expected.dumpFolder).filePath(dumpName)));
    texts.insert(dumpName, dump.first());

    const QMap<QString, QByteArray> attachment = readBoth(readFile(QStringLiteral("attachment.zip")), QStringLiteral(".zip"),
                                                          QStringLiteral("attachment.zip"));
    if (QTest::currentTestFailed())
        return;
    texts.insert(attachment);

    // The system details: twelve names, one line each at its start.
    QSet<QString> names;
    for (const QByteArray& line : attachment.value(QStringLiteral("system_info.txt")).split('\n')) {
        const QRegularExpressionMatch name = QRegularExpression(QStringLiteral("^([A-Za-z]+): ")).match(QString::fromUtf8(line));
        if (name.hasMatch())
            names.insert(name.captured(1));
    }
    const QSet<QString> twelve{QStringLiteral("ComputerMakeAndModel"), QStringLiteral("OperatingSystem"),
                               QStringLiteral("Processor"), QStringLiteral("MainBoard"), QStringLiteral("Bios"),
                               QStringLiteral("TotalSystemMemory"), QStringLiteral("VideoCapabilities"),
                               QStringLiteral("NetworkAdapters"), QStringLiteral("NetworkConfigurations"),
                               QStringLiteral("Audio"), QStringLiteral("Camera"), QStringLiteral("GPUInfo")};
    QCOMPARE(names, twelve);

    // Each log is a 7-Zip piece of its own that holds it decrypted.
    for (const QString& log : {QStringLiteral("zubbappbeta_trace_log.log"), QStringLiteral("zubbappbeta_monitor_log.log")}) {
        const QString piece = log + QStringLiteral(".7z");
        QVERIFY2(attachment.contains(piece), qPrintable(attachment.keys().join(QLatin1Char(','))));
        const QMap<QString, QByteArray> entries = readBoth(attachment.value(piece), QStringLiteral(".7z"), piece);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(entries.keys(), QStringList{log});
        texts.insert(piece + QLatin1Char('/') + log, entries.first());
    }
    // The crashed session's trace log, read to its end: the crash closed it.
    const QByteArray trace = texts.value(QStringLiteral("zubbappbeta_trace_log.log.7z/zubbappbeta_trace_log.log"));
    QVERIFY(isUtf8(trace));
    QList<QByteArray> records = trace.split('\r');
    while (!records.isEmpty() && records.last().trimmed().isEmpty())
        records.removeLast();
    QVERIFY(records.size() > 10);
    QVERIFY2(records.last().contains("Closing up the log file"), records.last().constData());
    // The watchdog waited for the monitor it started instead of failing to reach it.
    QVERIFY(!trace.contains("connectToServer: Invalid name"));
    if (!expected.traceLine.isEmpty())
        QVERIFY2(trace.contains(expected.traceLine), expected.traceLine.constData());
    // Up to the upload: the monitor logged the crash before it packed its log.
    QVERIFY(texts.value(QStringLiteral("zubbappbeta_monitor_log.log.7z/zubbappbeta_monitor_log.log")).contains("Crash of type"));

    // The logs of the run before, as the rotation packed them.
    const QString rotated = QStringLiteral("zubbappbeta_logs_1.7z");
    QCOMPARE(attachment.contains(rotated), expected.rotatedLogs);
    if (expected.rotatedLogs) {
        const QMap<QString, QByteArray> entries = readBoth(attachment.value(rotated), QStringLiteral(".7z"), rotated);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(entries.contains(QStringLiteral("zubbappbeta_trace_log.log")), qPrintable(entries.keys().join(QLatin1Char(','))));
        QVERIFY(isUtf8(entries.value(QStringLiteral("zubbappbeta_trace_log.log"))));
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
            texts.insert(rotated + QLatin1Char('/') + it.key(), it.value());
    }
    // The other pieces too, so that no secret hides in a compressed one.
    for (auto it = attachment.constBegin(); it != attachment.constEnd(); ++it) {
        if (!it.key().endsWith(QLatin1String(".7z")) || texts.contains(it.key() + QLatin1Char('/') + it.key().chopped(3))
            || it.key() == rotated)
            continue;
        const QMap<QString, QByteArray> entries = readBoth(it.value(), QStringLiteral(".7z"), it.key());
        if (QTest::currentTestFailed())
            return;
        for (auto entry = entries.constBegin(); entry != entries.constEnd(); ++entry)
            texts.insert(it.key() + QLatin1Char('/') + entry.key(), entry.value());
    }

    checkSecrets(texts, expected);
}

} // namespace KeptReport
