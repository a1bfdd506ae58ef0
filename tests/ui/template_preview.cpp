// Shows one of the installer's dialog templates as it is, for screenshots:
//   template_preview <template id> <ready file>
// The owner-drawn buttons get a plain push-button look (DrawFrameControl and
// the caption). Once the dialog has been on the screen for a moment the
// program creates the ready file; it closes as soon as that file is gone
// again (or after a minute).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "resource_ids.h"
#include "ui/framework/controls.h"
#include "ui/framework/data_exchange.h"
#include "ui/framework/dialog.h"

namespace {

class PlainButton : public CButtonT<CSubclassedWindow> {
public:
    bool DrawItem(const DRAWITEMSTRUCT& item) override {
        RECT rect = item.rcItem;
        UINT state = DFCS_BUTTONPUSH | ((item.itemState & ODS_SELECTED) ? DFCS_PUSHED : 0);
        DrawFrameControl(item.hDC, &rect, DFC_BUTTON, state);
        std::string caption = GetText();
        SetBkMode(item.hDC, TRANSPARENT);
        DrawTextA(item.hDC, caption.c_str(), -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        return true;
    }
};

constexpr UINT_PTR kShownTimer = 1, kPollTimer = 2;

class PreviewDialog : public CModalDialog {
public:
    PreviewDialog(UINT templateId, std::string readyFile) : CModalDialog(templateId), readyFile_(std::move(readyFile)) {}

protected:
    void DoDataExchange(CDataExchange& exchange) override {
        const int ids[] = {IDOK, IDCANCEL, IDC_INSTALL, IDC_EXIT, IDC_BROWSE};
        for (int i = 0; i < 5; ++i)
            if (GetDlgItem(Handle(), ids[i]) != nullptr)
                DDX_Control(exchange, ids[i], buttons_[i]);
    }
    bool OnInitDialog() override {
        CModalDialog::OnInitDialog();
        SetTimer(Handle(), kShownTimer, 700, nullptr);
        return true;
    }
    void OnTimer(UINT_PTR id) override {
        if (id == kShownTimer) {
            KillTimer(Handle(), kShownTimer);
            if (std::FILE* ready = std::fopen(readyFile_.c_str(), "w"))
                std::fclose(ready);
            SetTimer(Handle(), kPollTimer, 100, nullptr);
        } else if (id == kPollTimer) {
            if (GetFileAttributesA(readyFile_.c_str()) == INVALID_FILE_ATTRIBUTES || ++polls_ > 600)
                EndDialog(IDOK);
        }
    }

private:
    std::string readyFile_;
    PlainButton buttons_[5];
    int polls_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: template_preview <template id> <ready file>\n");
        return 2;
    }
    PreviewDialog dialog(static_cast<UINT>(std::atoi(argv[1])), argv[2]);
    return dialog.DoModal() == IDOK ? 0 : 1;
}
