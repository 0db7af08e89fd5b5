/*
 * Keeps one process-wide set of pointers and query functions through which lower layers reach the
 * running client without depending on the class that creates it. The setters overwrite a slot and
 * the getters read it back; nothing is owned or deleted here. The three queries are called on
 * demand and have a fallback while their slot is empty. Whoever installs something must clear it
 * before the object behind it dies.
 */
#include "clientservices.h"

#include "talk/conversation.h"
#include "talk/talk.h"

namespace ClientServices {

namespace {

// Plain pointers, as the locator's own: it owns the objects and takes them back
// before it destroys them.
struct Installed
{
    talk::Talk* talk = nullptr;
    Settings* settings = nullptr;
    SessionManager* sessionManager = nullptr;
    AccountsController* accounts = nullptr;
    AudioPlayer* audioPlayer = nullptr;
    const EmoticonController* emoticons = nullptr;
    PhoneBookLookup* phoneBook = nullptr;
    std::function<QString(const talk::Conversation&)> displayName;
    std::function<QString(const QString&)> contactStatus;
    std::function<QLocale()> locale;
};

// A function-local static exists from its first use on, whatever the initialisation order of other
// files. The language guards only this construction, not later writes to the slots, so installing
// and clearing must not overlap with reads from other threads.
Installed& installed()
{
    static Installed services;
    return services;
}

} // namespace

void setTalk(talk::Talk* talk)
{
    installed().talk = talk;
}

talk::Talk* talk()
{
    return installed().talk;
}

// Derived from the wrapper at each call instead of being stored, so it cannot outlast a cleared or
// replaced wrapper.
talk::MediaEngine* mediaEngine()
{
    const talk::Talk* wrapper = talk();
    return wrapper ? wrapper->mediaEngine() : nullptr;
}

void setSettings(Settings* settings)
{
    installed().settings = settings;
}

Settings* settings()
{
    return installed().settings;
}

void setSessionManager(SessionManager* sessionManager)
{
    installed().sessionManager = sessionManager;
}

SessionManager* sessionManager()
{
    return installed().sessionManager;
}

void setAccounts(AccountsController* accounts)
{
    installed().accounts = accounts;
}

AccountsController* accounts()
{
    return installed().accounts;
}

void setAudioPlayer(AudioPlayer* player)
{
    installed().audioPlayer = player;
}

AudioPlayer* audioPlayer()
{
    return installed().audioPlayer;
}

void setEmoticons(const EmoticonController* emoticons)
{
    installed().emoticons = emoticons;
}

const EmoticonController* emoticons()
{
    return installed().emoticons;
}

void setPhoneBook(PhoneBookLookup* phoneBook)
{
    installed().phoneBook = phoneBook;
}

PhoneBookLookup* phoneBook()
{
    return installed().phoneBook;
}

// An empty function clears the slot and brings the fallback back.
void setDisplayNameQuery(std::function<QString(const talk::Conversation&)> query)
{
    installed().displayName = std::move(query);
}

// Goes through the conversation overload, so one query answers for both forms.
QString displayName(const QString& jid, const QString& unnamed)
{
    return displayName(talk::Conversation(jid), unnamed);
}

QString displayName(const talk::Conversation& conversation, const QString& unnamed)
{
    // Bound by reference to avoid copying the function; calling an empty std::function would
    // throw, hence the test.
    const std::function<QString(const talk::Conversation&)>& query = installed().displayName;
    return query ? query(conversation) : unnamed;
}

void setContactStatusQuery(std::function<QString(const QString&)> query)
{
    installed().contactStatus = std::move(query);
}

QString contactStatusText(const QString& jid)
{
    const std::function<QString(const QString&)>& query = installed().contactStatus;
    return query ? query(jid) : QString();
}

void setLocaleQuery(std::function<QLocale()> query)
{
    installed().locale = std::move(query);
}

QLocale locale()
{
    const std::function<QLocale()>& query = installed().locale;
    // QLocale() is the process default, which QLocale::setDefault() can change.
    return query ? query() : QLocale();
}

} // namespace ClientServices
