#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The cross tools and build outputs the banner plug-in's suites use.
namespace SplashletTest {

struct Tool
{
    QString program;
    QString package;
};

// The Debian package of the first program that is not on the PATH; empty when all are there.
QString missingPackage(const QList<Tool>& tools);

// The DLL built for triplet ("i686-w64-mingw32", "x86_64-w64-mingw32") by the test splashlet_build.
QString pluginPath(const QString& triplet);
// The 64-bit program that drives the DLL under Wine.
QString hostPath();

// Runs program to its end; its standard output, or an empty array with error set when it could
// not start or did not end with 0.
QByteArray run(const QString& program, const QStringList& arguments, QString* error);

} // namespace SplashletTest
