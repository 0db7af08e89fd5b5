#pragma once

#include <QString>

#include <functional>

class QUrl;

// The one way the program opens addresses with the desktop: web pages in the browser,
// folders and files in their programs.
namespace DesktopLinks {

// Opens `url`. When the desktop cannot (no web browser, no program for the file), logs it,
// hands the address to the installed notice and returns false.
bool open(const QUrl& url);

// What tells the user of an address the desktop did not open; the programs with windows
// install the toolkit's (DesktopLinkNotice). Nothing installed: only the log line.
void setFailureNotice(std::function<void(const QUrl& url)> notice);

// The address as it may be shown and logged: without its user part and its "token" query
// item, which sign the user in.
QString shownAddress(const QUrl& url);

} // namespace DesktopLinks
