#pragma once

#include <QString>

class PopupWindow;

// The light pop-ups on contacts (group chat, phone book) share one look: a dark title
// bar with white text over a light grey window.
void applyContactPopupFrame(PopupWindow* popup, const QString& title);
