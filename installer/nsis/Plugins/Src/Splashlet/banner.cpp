#include "banner.h"
#include "resource.h"

#include <commctrl.h>

HMODULE splashletModule = nullptr;

namespace {

Banner* volatile runningBanner = nullptr;

wchar_t* copyTitle(const wchar_t* title)
{
    const SIZE_T length = title ? lstrlenW(title) : 0;
    auto* copy = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (length + 1) * sizeof(wchar_t)));
    if (copy && length)
        CopyMemory(copy, title, length * sizeof(wchar_t));
    return copy;
}

void freeTitle(Banner* banner)
{
    if (banner->title)
        HeapFree(GetProcessHeap(), 0, banner->title);
    banner->title = nullptr;
}

void runMessageLoop(HWND window, HANDLE stopEvent)
{
    MSG message;
    // -1 is an error, such as a destroyed window: leave rather than spin.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // The marquee's timer keeps messages coming, so a set event is seen within one step.
        if (WaitForSingleObject(stopEvent, 0) != WAIT_TIMEOUT)
            break;
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

} // namespace

Banner* bannerCreate(HWND parent, const wchar_t* title, int rightToLeft)
{
    auto* banner = static_cast<Banner*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Banner)));
    if (!banner)
        return nullptr;
    banner->references = 2;
    banner->parent = parent;
    banner->rightToLeft = rightToLeft;
    banner->stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    banner->title = copyTitle(title);
    if (!banner->stopEvent || !banner->title) {
        if (banner->stopEvent)
            CloseHandle(banner->stopEvent);
        freeTitle(banner);
        HeapFree(GetProcessHeap(), 0, banner);
        return nullptr;
    }
    return banner;
}

void bannerRelease(Banner* banner)
{
    if (InterlockedDecrement(&banner->references) != 0)
        return;
    CloseHandle(banner->stopEvent);
    freeTitle(banner);
    HeapFree(GetProcessHeap(), 0, banner);
}

bool bannerClaimSlot(Banner* banner)
{
    return InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&runningBanner), banner, nullptr)
        == nullptr;
}

Banner* bannerTakeSlot()
{
    return static_cast<Banner*>(
        InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&runningBanner), nullptr));
}

bool bannerLeaveSlot(Banner* banner)
{
    return InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&runningBanner), nullptr, banner)
        == banner;
}

DWORD WINAPI bannerThreadProc(LPVOID argument)
{
    auto* banner = static_cast<Banner*>(argument);

    // Registered here, the progress class does not depend on what the host has loaded.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);

    const int templateId = banner->rightToLeft ? IDD_BANNER_RTL : IDD_BANNER;
    HWND window = CreateDialogParamW(splashletModule, MAKEINTRESOURCEW(templateId), banner->parent,
                                     bannerDialogProc, 0);
    if (window) {
        EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
        SetWindowTextW(window, banner->title);
        freeTitle(banner);
        PostMessageW(GetDlgItem(window, IDC_BANNER_PROGRESS), PBM_SETMARQUEE, TRUE, 0);
        ShowWindow(window, SW_SHOW);
        runMessageLoop(window, banner->stopEvent);
        DestroyWindow(window);
    }

    // A banner that ends on its own (no window, a quit message) frees the slot for the next Show.
    if (bannerLeaveSlot(banner))
        bannerRelease(banner);
    bannerRelease(banner);
    return 0;
}

INT_PTR CALLBACK bannerDialogProc(HWND window, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG)
        centerOnParent(window);
    // Close requests and commands are left alone: only Destroy ends the banner.
    return FALSE;
}

void centerOnParent(HWND banner)
{
    // The banner is an owned top-level window without WS_POPUP, for which GetParent reports
    // nothing: its owner is the window it belongs over.
    HWND reference = GetParent(banner);
    if (!reference)
        reference = GetWindow(banner, GW_OWNER);
    if (!reference)
        reference = GetDesktopWindow();

    RECT own;
    RECT outer;
    GetWindowRect(banner, &own);
    GetWindowRect(reference, &outer);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    const int outerWidth = outer.right - outer.left;
    const int outerHeight = outer.bottom - outer.top;
    SetWindowPos(banner, nullptr, (outerWidth - width) / 2 + outer.left, (outerHeight - height) / 2 + outer.top, 0, 0,
                 SWP_NOSIZE);
}
