#pragma once

#include <QLocale>
#include <QString>

#include <functional>

class AccountsController;
class AudioPlayer;
class EmoticonController;
class PhoneBookLookup;
class SessionManager;
class Settings;

namespace talk {
class Conversation;
class MediaEngine;
class Talk;
} // namespace talk

// What the records, the store, the engine wrapper, the models, the call controllers and
// the sounds ask of the running client; the presence store they reach through the engine
// wrapper. The service locator installs the answers as it creates the objects and takes
// them back when it goes; tests install their own. Nothing installed: null, the caller's
// own fallback name, an empty status line, the default locale.
namespace ClientServices {

void setTalk(talk::Talk* talk);
talk::Talk* talk();
// The engine wrapper's media engine; null without one.
talk::MediaEngine* mediaEngine();

void setSettings(Settings* settings);
Settings* settings();

void setSessionManager(SessionManager* sessionManager);
SessionManager* sessionManager();

void setAccounts(AccountsController* accounts);
AccountsController* accounts();

void setAudioPlayer(AudioPlayer* player);
AudioPlayer* audioPlayer();

// The emoticon codes the messages' texts are read with.
void setEmoticons(const EmoticonController* emoticons);
const EmoticonController* emoticons();

void setPhoneBook(PhoneBookLookup* phoneBook);
PhoneBookLookup* phoneBook();

// The name the user interface shows for a contact or group; a group given with its
// members is named from them, else from the engine's record. Any thread.
void setDisplayNameQuery(std::function<QString(const talk::Conversation& conversation)> query);
// `unnamed` while no query is installed.
QString displayName(const QString& jid, const QString& unnamed);
QString displayName(const talk::Conversation& conversation, const QString& unnamed);

// The line shown under a contact: its presence or the reason none is shown. Any thread.
void setContactStatusQuery(std::function<QString(const QString& jid)> query);
// Empty while no query is installed.
QString contactStatusText(const QString& jid);

// The locale of the user-interface language.
void setLocaleQuery(std::function<QLocale()> query);
QLocale locale();

} // namespace ClientServices
