// The Sketchpad page: a .gsp file shown by the Sketchpad control over the view,
// one file at a time, on a page of its own named "几何画板".

#include <QFileInfo>

#include "Slatix/documents/sketchpad.h"
#include "Slatix/engine/view/main_view.h"
#include "Slatix/frame/drawing_tool_bar.h"
#include "Slatix/frame/main_frame.h"
#include "Slatix/frame/tab_bars.h"
#include "platform/core/trace.h"
#include "platform/win/prompter.h"

namespace slatix {

namespace {
constexpr int kSketchpadControlId = 7800;
// On its own tab the control leaves this strip at the view's right edge free.
constexpr int kSketchpadRightStrip = 60;

QString Text(const char16_t* s) { return QString::fromUtf16(s); }
}  // namespace

CGsp1* CMainFrame::Sketchpad() const { return m_pGsp && m_pGsp->IsCreated() ? m_pGsp.get() : nullptr; }

bool CMainFrame::OpenSketchpad(const QString& path)
{
    Prompter& prompter = GetPrompter();
    // The open routine's check: the camera page and a Sketchpad file never share the board.
    if (hasCameraTab()) {
        prompter.MessageBox(this, QStringLiteral("请停止摄像拍照功能方能打开几何画板!"), QStringLiteral("提示"), MB_OK);
        return false;
    }
    if (Sketchpad()) {
        const int answer = prompter.MessageBox(
            this, QStringLiteral("同时只能打开一个几何画板文件，\n点确定将关闭先前的几何画板文件！"),
            QStringLiteral("新开几何画板提示"), MB_OKCANCEL | MB_ICONINFORMATION);
        if (answer != IDOK) return false;
        CWBTabCtrl* tabs = WhiteboardTabs();
        while (const int number = tabs->FindText(Text(kSketchpadTab))) removeTab(number, true);
        destroySketchpad();
    }

    CElectronicPenCore& core = Core();
    // A page limit reached makes no page, and then no control either: a control
    // without its page could be neither reached by a tab nor closed.
    if (core.Entities().PageCount() >= kMaxDocumentPages) {
        prompter.MessageBox(this, QStringLiteral("超出支持的最大文档页数！"), QStringLiteral("Slatix"),
                            MB_OK | MB_ICONWARNING);
        return false;
    }
    if (!core.NewPage(0, kSketchpadTab, kPageSketchpad, false, true)) {
        prompter.MessageBox(this, QStringLiteral("超出最大页码！"), QStringLiteral("Slatix"), MB_OK | MB_ICONWARNING);
        return false;
    }
    m_pToolBar->setEnabled(false);
    RecalcLayout();

    RegisterSketchpadStandIn();
    if (!m_pGsp) m_pGsp = std::make_unique<CGsp1>();
    QWidget* client = m_pView->viewport();
    const HRESULT hr = m_pGsp->Create(client, client->rect(), kSketchpadControlId);
    if (FAILED(hr)) {
        // The page stays, empty, as a page of a file that could not be shown.
        Trace("OpenSketchpad: the Sketchpad control could not be created (0x%08x)", unsigned(hr));
        return false;
    }
    m_pGsp->PutText(kGspFilePath, path);
    m_pGsp->PutBool(kGspDisplayA, true);
    m_pGsp->PutBool(kGspDisplayB, true);
    m_pGsp->PutBool(kGspDisplayC, true);
    placeSketchpad(false);
    core.SetMode(kModeSketchpad);
    return true;
}

void CMainFrame::placeSketchpad(bool leaveRightStrip)
{
    QWidget* window = m_pGsp ? m_pGsp->Window() : nullptr;
    if (!window) return;
    QRect area = m_pView->viewport()->rect();
    if (leaveRightStrip) area.setRight(std::max(area.left(), area.right() - kSketchpadRightStrip));
    window->setGeometry(area);
    window->show();
    window->raise();
}

void CMainFrame::onSketchpadTab(bool current)
{
    if (!Sketchpad()) return;
    if (!current) {
        if (QWidget* window = m_pGsp->Window()) window->hide();
        return;
    }
    m_pGsp->PutBool(kGspDisplayA, true);
    m_pGsp->PutBool(kGspDisplayB, true);
    placeSketchpad(true);
}

void CMainFrame::followSketchpad()
{
    QWidget* window = Sketchpad() ? m_pGsp->Window() : nullptr;
    if (!window || !window->isVisible()) return;
    CWBTabCtrl* tabs = WhiteboardTabs();
    const int current = tabs->Current();
    const bool onItsTab = current >= 1 && current <= tabs->Count() && tabs->TabAt(current).text == Text(kSketchpadTab);
    placeSketchpad(onItsTab);
}

void CMainFrame::destroySketchpad()
{
    if (m_pGsp) m_pGsp->Destroy();
}

void CMainFrame::openDocumentCommand()
{
    CElectronicPenCore& core = Core();
    if (!core.IsTeacher()) return;
    FileDialogRequest request;
    request.filter = QStringLiteral("几何画板文件 (*.gsp)|*.gsp||");
    request.defaultExtension = QStringLiteral("gsp");
    request.title = QStringLiteral("打开文档");
    const auto path = GetPrompter().OpenFile(this, request);
    if (!path) return;
    if (QFileInfo(*path).suffix().compare(QStringLiteral("gsp"), Qt::CaseInsensitive) == 0) {
        m_pView->OpenSketchpad(*path);
    }
}

}  // namespace slatix
