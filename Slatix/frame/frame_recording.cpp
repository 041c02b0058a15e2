// The frame's side of recording: what the recording front end asks of it.

#include "Slatix/engine/view/main_view.h"
#include "Slatix/frame/frame_ids.h"
#include "Slatix/frame/main_frame.h"
#include "Slatix/frame/tab_bars.h"
#include "Slatix/frame/top_bar.h"
#include "Slatix/recording/ui/recording_front.h"

namespace slatix {

// Gives the recording front end what it needs from the frame and the owning control. It holds
// references only, so the frame and owner must outlive it; createRecording builds it before
// CRecordingFront because the front is handed a reference to it.
class FrameRecordingHost final : public IRecordingHost
{
public:
    FrameRecordingHost(CMainFrame& frame, IFrameOwner& owner) : m_frame(frame), m_owner(owner) {}

    bool IsTeacher() const override { return m_frame.Core().IsTeacher(); }
    // Checks whether any camera tab exists; CurrentPageIsCamera below instead checks the engine's
    // current page, so the two can differ while another tab is shown.
    bool HasCameraPage() const override
    {
        return m_frame.WhiteboardTabs()->FindText(QString::fromUtf16(kCameraTab)) != 0;
    }
    bool CurrentPageIsCamera() const override
    {
        const PageRecord* page = m_frame.Core().CurrentPage();
        return page && page->name == kCameraTab;
    }
    QWidget* DrawingView() const override { return m_frame.View(); }
    HWND DrawingViewHandle() const override { return m_frame.View()->Handle(); }
    // Changes the owner's full-screen permission, then posts the new state (1 or 0) to the main
    // bar, which therefore sees it only after the current message has been handled.
    void SetFullScreenEnabled(bool enable) override
    {
        m_owner.SetFullScreenEnabled(enable);
        PostMessage(m_frame.TopBar()->MainBar()->Handle(), kMsgRecordingState, enable ? 1 : 0, 0);
    }
    void RepaintBoard() override { m_frame.View()->viewport()->update(); }
    void ShowFrameWindow() override { m_frame.show(); }
    void StopSlideShow() override { m_frame.Office()->StopPlayPpt(); }

private:
    CMainFrame& m_frame;
    IFrameOwner& m_owner;
};

void CMainFrame::createRecording()
{
    CSubBar* bar = m_pTopBar->SubBar();
    SubBarControls controls;
    controls.bar = bar;
    controls.record = bar->Button(ID_REC_RECORD);
    controls.pause = bar->Button(ID_REC_PAUSE);
    controls.settings = bar->Button(ID_REC_SETTINGS);
    controls.time = bar->TimeText();
    // Only CImageButton faces change, at size 20; any other button type is left as it is.
    controls.setFace = [](QAbstractButton* button, const QIcon& face) {
        if (auto* image = qobject_cast<CImageButton*>(button)) image->SetFace(face, 20);
    };
    m_pRecordingHost = std::make_unique<FrameRecordingHost>(*this, m_owner);
    m_pRecording = std::make_unique<CRecordingFront>(*m_pRecordingHost, controls);
    // Escape goes to OnEscape and every other key to OnKey, and their result is returned to the
    // view. The lambda keeps a raw pointer, and ~CMainFrame clears these keys.
    m_pView->SetRecordingKeys([recording = m_pRecording.get()](int vk) {
        return vk == VK_ESCAPE ? recording->OnEscape() : recording->OnKey(vk);
    });
}

// Returns 0 until createRecording has made the front end.
int CMainFrame::RecordingFlag() const { return m_pRecording ? m_pRecording->RecordingFlag() : 0; }

}  // namespace slatix
