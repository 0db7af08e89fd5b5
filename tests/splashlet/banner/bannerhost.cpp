// Drives Splashlet.dll under Wine and prints one "check=value" line per check.
// Usage: bannerhost <Splashlet.dll> <file whose appearance ends the screenshot pause>
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>

namespace {

using ShowFunction = HANDLE(__cdecl*)(HWND, const wchar_t*, int);
using DestroyFunction = int(__cdecl*)();

// Both pointers are set by wmain() before any check runs. destroy is also called from the
// keepDestroying() thread.
ShowFunction show;
DestroyFunction destroy;
// Made by the main thread, which therefore has to pump messages for this window to answer. It is
// null until wmain() has created it.
HWND host;

void report(const char* check, const std::string& value)
{
    std::printf("%s=%s\n", check, value.c_str());
    // Output to a pipe is buffered, so without the flush a reader would not see a line such as
    // screenshot-ready while this program waits for its answer.
    std::fflush(stdout);
}

void report(const char* check, long long value)
{
    report(check, std::to_string(value));
}

void report(const std::string& prefix, const char* check, long long value)
{
    report((prefix + "." + check).c_str(), std::to_string(value));
}

std::string utf8(const std::wstring& text)
{
    // The length is passed without the terminator, so the result has none to cut off. An empty
    // text gives size 0 and an empty string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

void pump(DWORD milliseconds)
{
    const ULONGLONG end = GetTickCount64() + milliseconds;
    for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
        // With no handles to wait for, this sleeps until a message comes or the time is up. The
        // loop condition keeps now below end, so the subtraction cannot wrap.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(end - now), QS_ALLINPUT);
        MSG message;
        // The queue is emptied each time, because the wait above wakes for new input only and
        // would sleep on messages it has already reported.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

// Waits for the thread's end while the host keeps handling its own messages.
bool waitForEnd(HANDLE thread, DWORD milliseconds)
{
    // A plain wait for the whole time could deadlock: a thread that sends a message to the host's
    // window cannot end until this thread handles it. So the state is polled between pumps of 10
    // ms.
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (GetTickCount64() < end) {
        if (WaitForSingleObject(thread, 0) == WAIT_OBJECT_0)
            return true;
        pump(10);
    }
    // A last look, for a thread that ended during the final pump.
    return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
}

BOOL CALLBACK collectDialog(HWND window, LPARAM found)
{
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    // #32770 is the window class of standard dialogs. Hidden ones are passed over, so the caller
    // goes on waiting until the dialog shows.
    if (IsWindowVisible(window) && lstrcmpW(name, L"#32770") == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        // Stops the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

// The visible dialog of the banner thread, once it shows.
HWND findBanner(HANDLE thread, DWORD milliseconds = 10000)
{
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (GetTickCount64() < end) {
        // Show can return before its thread has made the dialog, so the search is repeated until a
        // dialog is visible. Null after the deadline means none appeared.
        HWND found = nullptr;
        EnumThreadWindows(GetThreadId(thread), collectDialog, reinterpret_cast<LPARAM>(&found));
        if (found)
            return found;
        pump(10);
    }
    return nullptr;
}

std::wstring caption(HWND window)
{
    // One character more than the length leaves room for the terminator. GetWindowTextW returns
    // the count without it, and the resize cuts it off.
    std::wstring text(size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(window, text.data(), int(text.size()))));
    return text;
}

// How far the banner sits from the centre of reference (0,0 when centred).
std::string centreOffset(HWND banner, HWND reference)
{
    RECT own;
    RECT outer;
    GetWindowRect(banner, &own);
    GetWindowRect(reference, &outer);
    // The left edge a centred banner would have. With an outer window at 160 that is 720 wide and
    // a banner 300 wide: (720 - 300) / 2 + 160 = 370, so a banner at 370 has offset 0.
    const long x = (outer.right - outer.left - (own.right - own.left)) / 2 + outer.left;
    const long y = (outer.bottom - outer.top - (own.bottom - own.top)) / 2 + outer.top;
    return std::to_string(own.left - x) + "," + std::to_string(own.top - y);
}

// The pixels of a window's client area as drawn now.
std::string pixels(HWND window)
{
    RECT area;
    GetClientRect(window, &area);
    const int width = area.right;
    const int height = area.bottom;
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateCompatibleBitmap(source, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
    // GetDIBits requires a bitmap that is not selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, previous);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height asks for the rows from top to bottom.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // At 32 bits a pixel the rows need no padding: 200 by 20 pixels take 16,000 bytes.
    std::string bytes(size_t(width) * size_t(height) * 4, '\0');
    GetDIBits(memory, bitmap, 0, UINT(height), bytes.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return bytes;
}

// Has to run on a thread of its own: a message sent from the host's thread to its own window would
// be handled directly and prove nothing about the message loop.
DWORD WINAPI askHost(LPVOID answered)
{
    DWORD_PTR result = 0;
    *static_cast<LONG*>(answered) =
        SendMessageTimeoutW(host, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &result) != 0;
    return 0;
}

// One banner from Show to its end, for the table of titles, flags and parents.
void runCase(const std::string& name, HWND parent, const wchar_t* title, int rightToLeft)
{
    // The thread handle that Show returns is closed here, on the caller's side, once the thread
    // has been waited for.
    HANDLE thread = show(parent, title, rightToLeft);
    report(name, "shown", thread != nullptr);
    if (!thread)
        return;
    HWND banner = findBanner(thread);
    report(name, "found", banner != nullptr);
    if (banner) {
        report((name + ".caption-length").c_str(), GetWindowTextLengthW(banner));
        // Only the first 80 characters are printed, to keep the line short for the long title; the
        // line before gives the full length.
        report((name + ".caption").c_str(), utf8(caption(banner).substr(0, 80)));
        report(name, "layoutrtl", (GetWindowLongW(banner, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0);
        report((name + ".centre-offset").c_str(), centreOffset(banner, parent ? parent : GetDesktopWindow()));
    }
    // Called even when no dialog was found, so that this case does not leave a banner running into
    // the next one.
    report(name, "destroy", destroy() != 0);
    report(name, "ended", waitForEnd(thread, 5000));
    CloseHandle(thread);
}

void checkMainBanner(const wchar_t* signalFile)
{
    const ULONGLONG before = GetTickCount64();
    HANDLE thread = show(host, L"Setting up ZubbApp", 0);
    report("show-ms", (long long)(GetTickCount64() - before));
    report("show-thread", thread != nullptr && GetThreadId(thread) != 0);
    if (!thread)
        return;

    LONG answered = 0;
    HANDLE asker = CreateThread(nullptr, 0, askHost, &answered, 0, nullptr);
    // Pumping here is what lets the host's window answer. The 3000 ms exceed the 2000 ms of the
    // send, so the thread normally ends while answered, a local variable, still exists.
    waitForEnd(asker, 3000);
    CloseHandle(asker);
    report("host-answers", answered);

    HWND banner = findBanner(thread);
    report("banner-found", banner != nullptr);
    if (!banner)
        return;
    report("caption", utf8(caption(banner)));
    const LONG exStyle = GetWindowLongW(banner, GWL_EXSTYLE);
    report("topmost", (exStyle & WS_EX_TOPMOST) != 0);
    report("layoutrtl", (exStyle & WS_EX_LAYOUTRTL) != 0);
    report("owner-is-host", GetWindow(banner, GW_OWNER) == host);
    report("centre-offset", centreOffset(banner, host));

    HWND progress = GetDlgItem(banner, 1005);
    wchar_t progressClass[64] = {};
    GetClassNameW(progress, progressClass, 64);
    report("progress-class", utf8(progressClass));
    report("progress-visible", IsWindowVisible(progress) != 0);
    report("progress-marquee", (GetWindowLongW(progress, GWL_STYLE) & PBS_MARQUEE) != 0);
    // Two pictures taken 500 ms apart differ only if the bar was redrawn in between.
    const std::string frame = pixels(progress);
    pump(500);
    const std::string nextFrame = pixels(progress);
    report("progress-moves", !frame.empty() && frame != nextFrame);
    HWND cancel = GetDlgItem(banner, IDCANCEL);
    report("cancel-exists", cancel != nullptr);
    report("cancel-visible", IsWindowVisible(cancel) != 0);
    report("cancel-enabled", IsWindowEnabled(cancel) != 0);
    const UINT closeState = GetMenuState(GetSystemMenu(banner, FALSE), SC_CLOSE, MF_BYCOMMAND);
    // GetMenuState returns -1 for a missing item. That value has all bits set, MF_GRAYED included,
    // so it must be ruled out before the bit is tested.
    report("close-grayed", closeState != UINT(-1) && (closeState & MF_GRAYED) != 0);

    // Every way a user or a program asks a dialog to close.
    PostMessageW(banner, WM_CLOSE, 0, 0);
    PostMessageW(banner, WM_SYSCOMMAND, SC_CLOSE, 0);
    PostMessageW(banner, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(cancel));
    PostMessageW(banner, WM_KEYDOWN, VK_ESCAPE, 0);
    // The requests were posted, not sent, so the banner's thread needs time to handle them before
    // its window and the thread itself are checked.
    pump(700);
    report("open-after-close-requests",
           IsWindow(banner) && IsWindowVisible(banner) && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT);

    // Title and direction differ from the first call, so any effect on the running banner would
    // show in its caption.
    HANDLE second = show(host, L"Second banner", 1);
    report("second-show", second != nullptr);
    if (second)
        CloseHandle(second);
    pump(300);
    report("caption-after-second-show", utf8(caption(banner)));

    report("screenshot-ready", 1);
    // The banner stays up until the signal file exists, or for 30 seconds at most. Pumping keeps
    // the host's window painted behind it.
    const ULONGLONG until = GetTickCount64() + 30000;
    while (GetFileAttributesW(signalFile) == INVALID_FILE_ATTRIBUTES && GetTickCount64() < until)
        pump(50);

    report("destroy", destroy() != 0);
    report("thread-ended", waitForEnd(thread, 5000));
    // Asked only after the wait for the thread, since destroy() may return before the window is
    // gone.
    report("window-gone", !IsWindow(banner));
    report("destroy-again", destroy());
    CloseHandle(thread);
}

void checkCaseTable()
{
    const std::wstring longTitle(100000, L'W');
    runCase("null-title", host, nullptr, 0);
    runCase("empty-title", host, L"", 0);
    runCase("long-title", host, longTitle.c_str(), 0);
    runCase("rtl-1", host, L"Right to left", 1);
    // A value other than 0 and 1, to see whether the flag is taken as zero or non-zero.
    runCase("rtl-7", host, L"Right to left", 7);
    runCase("no-parent", nullptr, L"Over the desktop", 0);
}

// A parent that is no window: the dialog cannot be made, and the banner must not stay claimed.
void checkBadParent()
{
    HANDLE thread = show(reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x7ffe0)), L"No parent", 0);
    report("bad-parent.shown", thread != nullptr);
    if (thread) {
        // No destroy() comes before this wait: the thread has to end by itself when its dialog
        // cannot be made.
        report("bad-parent.ended", waitForEnd(thread, 5000));
        CloseHandle(thread);
    }
    report("bad-parent.destroy", destroy());
    // A full ordinary case, which can start only if the failed banner gave up its claim.
    runCase("after-bad-parent", host, L"Next banner", 0);
}

// The handles open in this process, counted by trying every handle value of the first 16,384
// slots (GetProcessHandleCount reports 0 under Wine).
long long openHandles()
{
    long long open = 0;
    // Handle values are multiples of 4. The loop skips 0, which is no handle, and ends with
    // 65,532.
    for (ULONG_PTR value = 4; value < 4 * 16384; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
            ++open;
    }
    return open;
}

// Set by checkCycles() to end the other thread. It is not set back, so keepDestroying() can do its
// work only once in a process.
volatile LONG stopDestroying = 0;

DWORD WINAPI keepDestroying(LPVOID destroyed)
{
    while (!stopDestroying) {
        // A non-zero result counts as one banner taken. The sum should equal the number of banners
        // shown, which would reveal a Destroy that claims the same banner twice.
        if (destroy())
            InterlockedIncrement(static_cast<LONG*>(destroyed));
        Sleep(0);
    }
    return 0;
}

// Show against a second thread that calls Destroy all the time, so that Destroy meets the banner
// at every stage, its end included.
void checkCycles()
{
    // Warm-up: the first banners load what a thread with windows needs for good.
    for (int i = 0; i < 3; ++i) {
        HANDLE thread = show(host, L"Warm-up", 0);
        if (thread) {
            // Waits until the dialog is visible, so that the whole path of making a window has
            // been run before handles are counted.
            findBanner(thread, 3000);
            destroy();
            waitForEnd(thread, 5000);
            CloseHandle(thread);
        }
    }
    pump(200);
    // Taken before the destroyer thread is created. The handle of that thread is closed before the
    // second count, so it adds nothing to the growth.
    const long long handlesBefore = openHandles();

    LONG destroyed = 0;
    HANDLE destroyer = CreateThread(nullptr, 0, keepDestroying, &destroyed, 0, nullptr);
    int shown = 0;
    int ended = 0;
    for (int i = 0; i < 200; ++i) {
        // The direction alternates: even rounds run left to right, odd ones right to left. A
        // refused Show leaves the shown count below 200.
        HANDLE thread = show(host, L"Cycle", i & 1);
        if (!thread)
            continue;
        ++shown;
        // The other thread ends the banner. Waiting here keeps at most one banner alive, so the
        // next Show is not refused because of this one.
        if (waitForEnd(thread, 5000))
            ++ended;
        CloseHandle(thread);
    }
    InterlockedExchange(&stopDestroying, 1);
    // The destroyer has to stop before its counter is read and before the final destroy(), which
    // it could otherwise answer first.
    WaitForSingleObject(destroyer, 5000);
    CloseHandle(destroyer);
    pump(200);

    const long long handlesAfter = openHandles();
    report("cycles.shown", shown);
    report("cycles.ended", ended);
    report("cycles.destroyed", destroyed);
    report("cycles.handle-growth", handlesAfter - handlesBefore);
    report("cycles.destroy-after", destroy());
}

LRESULT CALLBACK hostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        // BeginPaint also marks the area as painted; without it Windows would send WM_PAINT again
        // and again.
        HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        FillRect(dc, &area, GetSysColorBrush(COLOR_WINDOW));
        DrawTextW(dc, L"Installer window", -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // The exit code is 2 for wrong usage, 1 when the library or an export is missing, and 0 at the
    // end even if a check printed an unwanted value. Judging the values is left to the reader of
    // the lines.
    if (argc != 3) {
        std::fprintf(stderr, "usage: bannerhost <Splashlet.dll> <signal file>\n");
        return 2;
    }
    HMODULE plugin = LoadLibraryW(argv[1]);
    report("loaded", plugin != nullptr);
    if (!plugin)
        return 1;
    show = reinterpret_cast<ShowFunction>(GetProcAddress(plugin, "Show"));
    destroy = reinterpret_cast<DestroyFunction>(GetProcAddress(plugin, "Destroy"));
    report("exports-found", show && destroy);
    if (!show || !destroy)
        return 1;

    report("destroy-before-show", destroy());

    WNDCLASSW hostClass = {};
    hostClass.lpfnWndProc = hostProc;
    hostClass.hInstance = GetModuleHandleW(nullptr);
    hostClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    hostClass.lpszClassName = L"SplashletHost";
    RegisterClassW(&hostClass);
    host = CreateWindowExW(0, L"SplashletHost", L"Installer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 160, 120, 720, 420,
                           nullptr, nullptr, hostClass.hInstance, nullptr);
    // Gives the host's window time to appear and be painted before a banner is centred on it.
    pump(500);

    checkMainBanner(argv[2]);
    checkCaseTable();
    checkBadParent();
    checkCycles();

    DestroyWindow(host);
    // The last line printed. Its absence tells the reader that the run broke off somewhere before.
    report("done", 1);
    return 0;
}
