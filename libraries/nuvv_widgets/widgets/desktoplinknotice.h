#pragma once

class QUrl;

// Tells the user, over the active window, that the desktop did not open an address.
namespace DesktopLinkNotice {

// Makes this the notice of DesktopLinks::open, and sends the web links that Qt opens by itself
// through it too (WebLinkRoute).
void install();

// A warning naming the address as DesktopLinks::shownAddress gives it. One at a time: a
// second one replaces the first.
void show(const QUrl& url);

} // namespace DesktopLinkNotice
