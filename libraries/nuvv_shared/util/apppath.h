#pragma once

#include <QString>

namespace Util {

// The program's folders. The numbers are stable: other code stores and passes them.
enum AppPath {
    DataRoot = 0,
    Cache = 1,
    Avatars = 2,
    Thumbnails = 3,
    AppDownloads = 4,
    Downloads = 5,
    Logs = 6,
    History = 7,
    Settings = 8,
    Translations = 9,
    ApiLogs = 10,
    Sounds = 11,
    PrintScreens = 12,
    WinDumps = 13,
    ApplicationDir = 14,
    Giphy = 15,
    GiphyThumbnails = 16,
    Update = 17,
    VoiceMessages = 18,
    WebEngine = 19,
    Temp = 20,
};

// Absolute path of the folder, which exists on return. Empty when the kind is unknown
// or the folder cannot be created. Any thread; answers are cached, and a cached folder
// that vanished is created again.
QString appPath(AppPath kind);

// Where the folder belongs, whether or not it exists or can be made; nothing is created.
QString plannedPath(AppPath kind);

// Makes what the program keeps the user's alone: files and folders written from now on
// (umask 077), and the existing ones under the data root (folders 0700, files 0600; links
// are not followed). Settings, history and logs open with a key built into the program,
// so only the file modes keep other local users out. Called once at start.
void protectDataFolders();

// Forgets the folder and deletes it with everything inside.
void removePath(AppPath kind);

// A folder below Temp, with a "thumbnails" folder inside when `kind` is Thumbnails.
// Created; empty when it cannot be, or when `subFolder` does not name a folder inside Temp.
QString temporaryPath(const QString& subFolder, AppPath kind = Temp);

// A folder below "avatars" in the data root (not the avatar cache). Created; empty when
// it cannot be, or when `subFolder` does not name a folder inside it.
QString avatarsPath(const QString& subFolder);

// This edition's settings database file; its folder is created.
QString settingsDatabasePath();

// The settings database files of the stable and the beta edition, whichever runs;
// nothing is created.
QString stableSettingsDatabasePath();
QString betaSettingsDatabasePath();

// The word that names this edition.
QString editionName();

// The monitor program next to this one.
QString monitorExecutablePath();

} // namespace Util
