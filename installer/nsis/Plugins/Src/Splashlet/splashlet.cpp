#include "banner.h"

// The installer calls these with the caller-cleans convention; splashlet.def exports them
// undecorated.
extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        splashletModule = instance;
    return TRUE;
}

// Starts the banner on a thread of its own and returns that thread's handle, which the caller
// closes. None while another banner runs, or when the banner cannot be started.
HANDLE __cdecl Show(HWND parent, const wchar_t* title, int rightToLeft)
{
    Banner* banner = bannerCreate(parent, title, rightToLeft);
    if (!banner)
        return nullptr;
    if (!bannerClaimSlot(banner)) {
        bannerRelease(banner);
        bannerRelease(banner);
        return nullptr;
    }
    HANDLE thread = CreateThread(nullptr, 0, bannerThreadProc, banner, 0, nullptr);
    if (!thread) {
        // No thread will end this banner: give the slot back unless a Destroy already took it.
        if (bannerLeaveSlot(banner))
            bannerRelease(banner);
        bannerRelease(banner);
    }
    return thread;
}

// Asks the running banner to close; non-zero when there was one.
int __cdecl Destroy(void)
{
    Banner* banner = bannerTakeSlot();
    if (!banner)
        return 0;
    SetEvent(banner->stopEvent);
    bannerRelease(banner);
    return 1;
}

} // extern "C"
