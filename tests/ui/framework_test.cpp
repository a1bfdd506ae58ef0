// The rest of the layer: subclassing outside dialogs (either the object or the
// window may end first), the application object and its main window as the
// owner of dialogs, thread start, and the GDI and COM owners.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/win32/wide_text.h"
#include "resource_ids.h"
#include "ui/framework/application.h"
#include "ui/framework/com.h"
#include "ui/framework/controls.h"
#include "ui/framework/dialog.h"
#include "ui/framework/gdi.h"
#include "ui/framework/thread.h"

namespace {

// Counts what it sees and hands everything on.
class WatchingWindow : public CSubclassedWindow {
public:
    int attached = 0;
    int textsSet = 0;
    std::wstring lastText;  // as WM_SETTEXT carried it
    bool sawLastMessage = false;

    void PreSubclassWindow() override { ++attached; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SETTEXT) {
            ++textsSet;
            lastText = reinterpret_cast<const wchar_t*>(lParam);
        }
        if (message == WM_NCDESTROY)
            sawLastMessage = true;
        return DefaultProc(message, wParam, lParam);
    }
};

HWND CreateEdit() {
    return CreateWindowExW(0, L"EDIT", L"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

TEST(SubclassTest, ObjectSeesMessagesUntilItOrItsWindowEnds) {
    HWND window = CreateEdit();
    ASSERT_NE(window, nullptr);
    {
        WatchingWindow watcher;
        ASSERT_TRUE(watcher.Subclass(window));
        EXPECT_TRUE(watcher.Subclass(window));  // the same window again: nothing happens
        EXPECT_EQ(watcher.attached, 1);
        EXPECT_EQ(CSubclassedWindow::FromHandle(window), &watcher);
        // Texts reach the object in UTF-16, and the edit's own procedure after it;
        // the layer reads them back in the program's code page (here the
        // machine's, 1251).
        const std::string one = "one \xEE\xE4\xE8\xED";  // "один" in code page 1251
        SetWindowTextA(window, one.c_str());
        EXPECT_EQ(watcher.textsSet, 1);
        EXPECT_EQ(watcher.lastText, L"one \x043E\x0434\x0438\x043D");
        EXPECT_EQ(watcher.GetText(), one);
        // With UTF-8 texts the same window reads and writes UTF-8.
        wide_text::SetCodePage(CP_UTF8);
        watcher.SetText("\xD0\xB4\xD0\xB2\xD0\xB0 \xE4\xBA\x8C");  // "два 二"
        EXPECT_EQ(watcher.lastText, L"\x0434\x0432\x0430 \x4E8C");
        EXPECT_EQ(watcher.GetText(), "\xD0\xB4\xD0\xB2\xD0\xB0 \xE4\xBA\x8C");
        // A character the code page cannot write is no text at all, never a look-alike.
        wide_text::SetCodePage(CP_ACP);
        bool fits = true;
        EXPECT_EQ(watcher.GetText(&fits), "");
        EXPECT_FALSE(fits);
    }
    // The object ended first: the window goes on with its own procedure.
    EXPECT_EQ(CSubclassedWindow::FromHandle(window), nullptr);
    SetWindowTextA(window, "two");
    EXPECT_EQ(CWindow(window).GetText(), "two");

    // The window ends first: the object sees the last message and lets go.
    WatchingWindow watcher;
    ASSERT_TRUE(watcher.Subclass(window));
    DestroyWindow(window);
    EXPECT_TRUE(watcher.sawLastMessage);
    EXPECT_FALSE(watcher.IsSubclassed());
    EXPECT_EQ(watcher.Handle(), nullptr);
    EXPECT_FALSE(watcher.Subclass(nullptr));
}

TEST(SubclassTest, MovingToAnotherWindowLeavesTheFirst) {
    HWND first = CreateEdit(), second = CreateEdit();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    WatchingWindow watcher;
    ASSERT_TRUE(watcher.Subclass(first));
    ASSERT_TRUE(watcher.Subclass(second));
    EXPECT_EQ(watcher.attached, 2);
    EXPECT_EQ(CSubclassedWindow::FromHandle(first), nullptr);
    EXPECT_EQ(CSubclassedWindow::FromHandle(second), &watcher);
    SetWindowTextA(first, "first");
    EXPECT_EQ(watcher.textsSet, 0);
    DestroyWindow(first);
    DestroyWindow(second);
}

// Another procedure put in front of ours (the way any classic subclasser
// installs one): the object can still leave before the window ends, and a
// later object takes the window again.
LRESULT CALLBACK ForwardingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LONG_PTR forwardedTo = 0;

LRESULT CALLBACK ForwardingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(reinterpret_cast<WNDPROC>(forwardedTo), window, message, wParam, lParam);
}

TEST(SubclassTest, ObjectLeavesAWindowSubclassedAgainAfterIt) {
    HWND window = CreateEdit();
    ASSERT_NE(window, nullptr);
    {
        WatchingWindow watcher;
        ASSERT_TRUE(watcher.Subclass(window));
        forwardedTo = SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ForwardingProcedure));
    }
    SetWindowTextA(window, "still an edit");
    EXPECT_EQ(CWindow(window).GetText(), "still an edit");

    WatchingWindow second;
    ASSERT_TRUE(second.Subclass(window));
    SetWindowTextA(window, "seen");
    EXPECT_EQ(second.textsSet, 1);
    EXPECT_EQ(second.GetText(), "seen");
    WatchingWindow third;
    EXPECT_FALSE(third.Subclass(window));  // one object per window
    DestroyWindow(window);
    EXPECT_TRUE(second.sawLastMessage);
    EXPECT_FALSE(second.IsSubclassed());
}

// Records the window that owns it, then ends.
class OwnerProbeDialog : public CModalDialog {
public:
    OwnerProbeDialog() : CModalDialog(IDD_FOLDER_CHOOSER) {}
    HWND owner = nullptr;

protected:
    bool OnInitDialog() override {
        CModalDialog::OnInitDialog();
        owner = GetWindow(Handle(), GW_OWNER);
        EndDialog(IDOK);
        return true;
    }
};

class TestApplication : public CApplication {
public:
    bool runLoop = false;
    HWND mainHandle = nullptr;
    HWND dialogOwner = nullptr;
    INT_PTR dialogResult = 0;

    bool InitInstance() override {
        if (runLoop) {
            PostQuitMessage(7);
            return true;
        }
        CWindow main(CreateWindowExA(0, "STATIC", "main", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                     Instance(), nullptr));
        mainHandle = main.Handle();
        mainWindow = &main;
        OwnerProbeDialog dialog;
        dialogResult = dialog.DoModal();
        dialogOwner = dialog.owner;
        mainWindow = nullptr;
        DestroyWindow(main);
        return false;
    }
};

TEST(ApplicationTest, RunsInitInstanceWhoseMainWindowOwnsDialogs) {
    {
        TestApplication application;
        EXPECT_EQ(CApplication::Current(), &application);
        EXPECT_EQ(RunApplication(GetModuleHandleA(nullptr)), 0);
        EXPECT_EQ(application.Instance(), GetModuleHandleA(nullptr));
        ASSERT_NE(application.mainHandle, nullptr);
        EXPECT_EQ(application.dialogResult, IDOK);
        EXPECT_EQ(application.dialogOwner, application.mainHandle);

        // InitInstance true: a message loop runs until WM_QUIT, whose code is the result.
        application.runLoop = true;
        EXPECT_EQ(RunApplication(nullptr), 7);
    }
    EXPECT_EQ(CApplication::Current(), nullptr);
    EXPECT_EQ(RunApplication(nullptr), 1);
}

struct ThreadProbe {
    DWORD threadId = 0;
    HANDLE done = nullptr;
};

unsigned long RecordThread(void* argument) {
    ThreadProbe* probe = static_cast<ThreadProbe*>(argument);
    probe->threadId = GetCurrentThreadId();
    if (probe->done != nullptr)
        SetEvent(probe->done);
    return 1234;
}

TEST(ThreadTest, RunsTheFunctionOnANewThread) {
    // With the handle: the caller waits for the thread and reads its result.
    ThreadProbe joined;
    HANDLE thread = nullptr;
    ASSERT_TRUE(StartThread(RecordThread, &joined, &thread));
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeThread(thread, &exitCode);
    CloseHandle(thread);
    EXPECT_EQ(exitCode, 1234u);
    EXPECT_NE(joined.threadId, 0u);
    EXPECT_NE(joined.threadId, GetCurrentThreadId());

    // Without: the thread runs on its own.
    ThreadProbe detached;
    detached.done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(StartThread(RecordThread, &detached));
    EXPECT_EQ(WaitForSingleObject(detached.done, 10000), WAIT_OBJECT_0);
    CloseHandle(detached.done);
    EXPECT_NE(detached.threadId, GetCurrentThreadId());
}

TEST(GdiTest, ObjectsAreDeletedByTheirLastOwner) {
    HBRUSH raw = CreateSolidBrush(RGB(10, 20, 30));
    ASSERT_NE(raw, nullptr);
    {
        CBrush first(raw);
        CBrush second(std::move(first));
        EXPECT_EQ(first.Get(), nullptr);
        CBrush third;
        third = std::move(second);
        EXPECT_EQ(GetObjectType(raw), static_cast<DWORD>(OBJ_BRUSH));
    }
    EXPECT_EQ(GetObjectType(raw), 0u);

    CPen pen(CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
    HPEN kept = pen.Release();
    EXPECT_EQ(pen.Get(), nullptr);
    EXPECT_EQ(GetObjectType(kept), static_cast<DWORD>(OBJ_PEN));
    DeleteObject(kept);
}

TEST(GdiTest, SelectionsAreUndoneInOrder) {
    CWindowContext screen(nullptr);
    ASSERT_NE(screen.Handle(), nullptr);
    CBitmap bitmap(CreateCompatibleBitmap(screen, 8, 8));
    CPen pen(CreatePen(PS_SOLID, 1, RGB(255, 0, 0)));
    CMemoryContext memory(screen);
    ASSERT_TRUE(memory);
    HGDIOBJ originalBitmap = GetCurrentObject(memory, OBJ_BITMAP);
    HGDIOBJ originalPen = GetCurrentObject(memory, OBJ_PEN);
    {
        SelectScope selectBitmap(memory, bitmap);
        {
            SelectScope selectPen(memory, pen);
            EXPECT_EQ(GetCurrentObject(memory, OBJ_PEN), pen.Get());
            EXPECT_EQ(GetCurrentObject(memory, OBJ_BITMAP), bitmap.Get());
            // Drawing lands in the selected bitmap.
            SetPixel(memory, 3, 4, RGB(0, 255, 0));
            EXPECT_EQ(GetPixel(memory, 3, 4), RGB(0, 255, 0));
        }
        EXPECT_EQ(GetCurrentObject(memory, OBJ_PEN), originalPen);
    }
    EXPECT_EQ(GetCurrentObject(memory, OBJ_BITMAP), originalBitmap);
}

// An IUnknown that counts its references.
class CountedObject : public IUnknown {
public:
    ULONG references = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
};

TEST(ComTest, PointerReleasesItsOneReference) {
    CountedObject first, second;
    {
        ComPtr<IUnknown> held(&first);
        ComPtr<IUnknown> moved(std::move(held));
        EXPECT_FALSE(held);
        EXPECT_EQ(first.references, 1u);
        // Receiving a new reference releases the held one first.
        IUnknown** slot = moved.Receive();
        EXPECT_EQ(first.references, 0u);
        *slot = &second;
        EXPECT_EQ(moved.Get(), &second);
        second.AddRef();
        ComPtr<IUnknown> extra(&second);
    }
    EXPECT_EQ(second.references, 0u);

    ComInit com;
    EXPECT_TRUE(com.Succeeded());
    CoTaskPtr<char> memory(static_cast<char*>(CoTaskMemAlloc(16)));
    EXPECT_TRUE(memory);
    char** slot = memory.Receive();
    EXPECT_EQ(*slot, nullptr);
}

}  // namespace
