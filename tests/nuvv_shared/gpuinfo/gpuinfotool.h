/*
 * Starts the GPU information tool as a separate process, with its system root pointed at a fixture
 * directory and, on request, without a display, and hands back the parsed JSON and the verdict
 * text.
 */
#pragma once

#include "testenvironment.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

// Runs the GPU information command on a fixture tree and splits its two lines.
struct GpuInfoToolRun
{
    QJsonObject json;
    QString verdictLine;

    static GpuInfoToolRun run(const QString& fixture, bool withDisplay)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ZUBB_SYSROOT", NuvvTest::TestEnvironment::sourceDir() + "/fixtures/" + fixture);
        if (!withDisplay)
            environment.remove("DISPLAY");
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(GPUINFO_TOOL, QStringList());
        GpuInfoToolRun result;
        // After a 30 second timeout or a non-zero exit code both fields stay empty, so callers
        // notice failure through their own comparisons.
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return result;
        const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
        if (lines.size() >= 2) {
            result.json = QJsonDocument::fromJson(lines.at(0)).object();
            result.verdictLine = QString::fromUtf8(lines.at(1));
        }
        return result;
    }
};
