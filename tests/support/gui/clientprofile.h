#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

#include <initializer_list>
#include <utility>

namespace NuvvTest {

// `base` with home, XDG and runtime folders of a client of its own under `root`.
inline QProcessEnvironment clientProfile(const QProcessEnvironment& base, const QString& root)
{
    QProcessEnvironment environment = base;
    for (const auto& [variable, folder] : std::initializer_list<std::pair<const char*, const char*>>{
             {"HOME", "home"},
             {"XDG_DATA_HOME", "data"},
             {"XDG_CONFIG_HOME", "config"},
             {"XDG_CACHE_HOME", "cache"},
             {"XDG_RUNTIME_DIR", "runtime"}}) {
        const QString path = QDir(root).filePath(QLatin1String(folder));
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QLatin1String(variable), path);
    }
    return environment;
}

// A client of its own under `root` whose service never answers: it waits at its sign-in
// page.
inline QProcessEnvironment offlineClientProfile(const QString& root)
{
    QProcessEnvironment environment = clientProfile(QProcessEnvironment::systemEnvironment(), root);
    environment.insert(QStringLiteral("ZUBB_SERVICE_URL"), QStringLiteral("http://127.0.0.1:9"));
    return environment;
}

} // namespace NuvvTest
