/*
 * Holds the table of gallery tabs, pairing each title with a function that builds the page.
 * Calling galleryPages() translates the titles but creates no widget; that happens when a caller
 * runs an entry's create function with the parent for the new page. The position in the table is
 * the tab's position, so a new page is added by including its header and inserting a line where
 * its tab should stand. galleryCaption() is a small helper that gives page sections the same
 * heading font.
 */
#include "gallerypages.h"

#include "avatarspage.h"
#include "chatheaderpage.h"
#include "bugreportpage.h"
#include "contactactionspage.h"
#include "conversationpagegallery.h"
#include "devicespage.h"
#include "dialpadpage.h"
#include "earningspage.h"
#include "editprofilepage.h"
#include "graphicskitpage.h"
#include "homecardspage.h"
#include "inputbarpage.h"
#include "listspage.h"
#include "profilepage.h"
#include "settingswindowpage.h"
#include "shellpage.h"
#include "timelinepage.h"
#include "timelinerowspage.h"
#include "toolkitpage.h"

#include "util/fonts.h"

#include <QCoreApplication>
#include <QLabel>

// The three device entries call factory functions of DevicePages, the rest construct their page
// class directly. Each lambda states QWidget* as its return type, so the different page types fit
// the one signature that GalleryPage stores.
QVector<GalleryPage> galleryPages()
{
    // A free function has no tr() of its own, so this stands in for it with a fixed translation
    // context. The titles are translated at the time of the call and do not change with a later
    // switch of language.
    const auto tr = [](const char* text) { return QCoreApplication::translate("GalleryPages", text); };
    return {
        {tr("Toolkit"), [](QWidget* parent) -> QWidget* { return new ToolkitPage(parent); }},
        {tr("Input bar"), [](QWidget* parent) -> QWidget* { return new InputBarPage(parent); }},
        {tr("Device check"), [](QWidget* parent) -> QWidget* { return DevicePages::createOnboardingDevices(parent); }},
        {tr("Audio settings"), [](QWidget* parent) -> QWidget* { return DevicePages::createAudioSettings(parent); }},
        {tr("Video settings"), [](QWidget* parent) -> QWidget* { return DevicePages::createVideoSettings(parent); }},
        {tr("Lists"), [](QWidget* parent) -> QWidget* { return new ListsPage(parent); }},
        {tr("Avatars and tabs"), [](QWidget* parent) -> QWidget* { return new AvatarsPage(parent); }},
        {tr("Earnings"), [](QWidget* parent) -> QWidget* { return new EarningsPage(parent); }},
        {tr("Contact actions"), [](QWidget* parent) -> QWidget* { return new ContactActionsPage(parent); }},
        {tr("Graphics kit"), [](QWidget* parent) -> QWidget* { return new GraphicsKitPage(parent); }},
        {tr("Settings"), [](QWidget* parent) -> QWidget* { return new SettingsWindowPage(parent); }},
        {tr("Chat header"), [](QWidget* parent) -> QWidget* { return new ChatHeaderPage(parent); }},
        {tr("Shell"), [](QWidget* parent) -> QWidget* { return new ShellPage(parent); }},
        {tr("Home cards"), [](QWidget* parent) -> QWidget* { return new HomeCardsPage(parent); }},
        {tr("Bug report"), [](QWidget* parent) -> QWidget* { return new BugReportPage(parent); }},
        {tr("Dial pad"), [](QWidget* parent) -> QWidget* { return new DialPadPage(parent); }},
        {tr("Edit profile"), [](QWidget* parent) -> QWidget* { return new EditProfilePage(parent); }},
        {tr("Conversation page"), [](QWidget* parent) -> QWidget* { return new ConversationPageGallery(parent); }},
        {tr("Profile"), [](QWidget* parent) -> QWidget* { return new ProfilePage(parent); }},
        {tr("Timeline"), [](QWidget* parent) -> QWidget* { return new TimelinePage(parent); }},
        {tr("Timeline rows"), [](QWidget* parent) -> QWidget* { return new TimelineRowsPage(parent); }},
    };
}

// The parent owns the label; the caller still has to place it in a layout.
QLabel* galleryCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Fonts::bold11());
    return label;
}
