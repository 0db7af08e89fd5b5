// Opens the settings store of a folder (argument 1) as a start of the client does, under
// the key of its environment (ZUBB_CIPHER_KEY), and prints what it read: the global
// "login.user" and the users' names, on one line. With a user name as argument 2 it then
// stores that name as "login.user" and settings of that user, as a signed-in session does.
#include "storage/sqlitesettingsqueuedthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    SqliteSettingsQueuedThread thread(QStringLiteral("Settings"));
    QVariantHash global;
    QHash<QString, UserSettings> users;
    int answers = 0;
    QObject::connect(&thread, &SqliteSettingsQueuedThread::requestedValuesReceived, &app,
                     [&](const QVariantHash& readGlobal, const QHash<QString, UserSettings>& readUsers) {
                         global = readGlobal;
                         users = readUsers;
                         ++answers;
                     });
    const auto answered = [&answers](int count) {
        QElapsedTimer waited;
        waited.start();
        while (answers < count && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return answers >= count;
    };

    thread.initStorage(QStringLiteral("settings.db"), arguments.value(1));
    if (!answered(1))
        return 1;
    QStringList names = users.keys();
    names.sort();
    std::printf("%s %s\n", qPrintable(global.value(QStringLiteral("login.user")).toString()),
                qPrintable(names.join(QLatin1Char(','))));
    if (arguments.size() > 2) {
        const QString user = arguments.at(2);
        UserSettings settings;
        settings.settings = {{QStringLiteral("name"), user}};
        thread.updateGlobalSettings({{QStringLiteral("login.user"), user}});
        thread.updateUserSettings({{user, settings}});
        thread.requestValues();
        if (!answered(2))
            return 1;
    }
    return 0;
}
