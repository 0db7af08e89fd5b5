#pragma once

#include <windows.h>

// One banner: what Show hands to the banner thread. Two references hold it, the slot of the
// running banner and the banner thread; whoever lets go last closes the stop event. Because a
// record lives until both have let go, its address cannot come back for a newer banner while the
// thread still compares against it.
struct Banner
{
    LONG references;
    HANDLE stopEvent; // manual reset, set by Destroy
    HWND parent;
    int rightToLeft;
    wchar_t* title; // heap copy, freed once the caption is set
};

// Set when the DLL is loaded; the dialog templates are read from it.
extern HMODULE splashletModule;

// A new banner with its stop event and a copy of title (null reads as empty), holding both
// references; null when the event or the copy cannot be had.
Banner* bannerCreate(HWND parent, const wchar_t* title, int rightToLeft);
void bannerRelease(Banner* banner);

// Puts banner into the empty slot; false when another banner holds it.
bool bannerClaimSlot(Banner* banner);
// Empties the slot and returns what it held, for Destroy.
Banner* bannerTakeSlot();
// Empties the slot only while it still holds banner; true when it did.
bool bannerLeaveSlot(Banner* banner);

DWORD WINAPI bannerThreadProc(LPVOID banner);
INT_PTR CALLBACK bannerDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void centerOnParent(HWND banner);
