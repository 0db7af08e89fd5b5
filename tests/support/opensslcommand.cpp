/*
 * Feeds the input to an `openssl enc` child process and returns its standard output; a run that
 * does not finish, crashes or exits with a code other than 0 fails the running test.
 */
#include "opensslcommand.h"

#include <QProcess>
#include <QTest>

namespace NuvvTest {

QByteArray OpenSslCommand::enc(const QString& cipher, const QByteArray& keyHex, const QByteArray& ivHex,
                               const QByteArray& input, bool decrypt)
{
    // Naming any provider stops openssl from loading the default one by itself, so it is named
    // beside legacy.
    QStringList arguments = {QStringLiteral("enc"), QStringLiteral("-provider"), QStringLiteral("legacy"),
                             QStringLiteral("-provider"), QStringLiteral("default"), QStringLiteral("-") + cipher,
                             decrypt ? QStringLiteral("-d") : QStringLiteral("-e"), QStringLiteral("-K"),
                             QString::fromLatin1(keyHex)};
    if (!ivHex.isEmpty())
        arguments << QStringLiteral("-iv") << QString::fromLatin1(ivHex);
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    process.write(input);
    // enc reads to the end of its input and would otherwise wait until the 30 seconds ran out.
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(30000);
    const QByteArray output = process.readAllStandardOutput();
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QTest::qFail(qPrintable(QStringLiteral("openssl %1 failed: %2")
                                    .arg(arguments.join(QLatin1Char(' ')),
                                         QString::fromLocal8Bit(process.readAllStandardError()))),
                     __FILE__, __LINE__);
        return QByteArray();
    }
    return output;
}

} // namespace NuvvTest
