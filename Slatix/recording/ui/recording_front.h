#pragma once
// The recording front end of one frame: the capture control (a hidden child
// of the sub tool bar, made by CLSID), the whole-board recorder of that bar,
// the region selection, its corner marks and its recording bar, the guards
// of the frame's commands and the keys Space, F9 and Esc from the drawing view.
// The frame owns it and implements IRecordingHost. UI thread only.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "Slatix/recording/ui/board_recorder.h"
#include "Slatix/recording/ui/flashing_wnd.h"
#include "Slatix/recording/ui/ppt_recorder.h"
#include "Slatix/recording/ui/recording_context.h"
#include "Slatix/recording/ui/screen_record_dlg.h"

namespace slatix {

class CRegionSelector;

// Makes the capture control as a hidden child of `bar`; null when it cannot be made.
using CaptureFactory = std::function<std::unique_ptr<ICaptureControl>(QWidget* bar)>;
// Tests put a fake in; an empty factory restores the real one.
void SetCaptureFactoryForTesting(CaptureFactory factory);
// The real one: the Lensix control by CLSID.
std::unique_ptr<ICaptureControl> CreateLensixCapture(QWidget* bar);

class CRecordingFront : public QObject
{
    Q_OBJECT
public:
    CRecordingFront(IRecordingHost& host, const SubBarControls& subBar);
    ~CRecordingFront() override;

    // The Lensix control the camera page shares with recording; with `create`
    // a control that could not be made before is tried again (null when it cannot be).
    CLensixctrl1* LensixControl(bool create);

    // GetIsRecordStatus: 1 while a recording runs and is not paused.
    int RecordingFlag() const { return m_ctx.recordingFlag; }
    // The camera command's guard: false (after the message) while recording or paused.
    bool CameraAllowed();
    // Command 32881.
    void OnRegionCommand();
    // Keys from the drawing view (virtual-key codes); true = handled here.
    bool OnKey(int virtualKey);
    bool OnEscape();
    // Messages for the drawing view's window (kMsgRecordStart, kMsgSaveCursor); true = handled.
    bool OnViewMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    // The parts, for tests.
    RecordingContext& Context() { return m_ctx; }
    CBoardRecorder* BoardRecorder() const { return m_pBoard.get(); }
    CRegionSelector* Selector() const { return m_pSelector.get(); }
    CFlashingWnd* RegionFrame() const { return m_pRegionFrame.data(); }
    CScreenRecordControlDlg* RegionBar() const { return m_pRegionBar.data(); }
    // The PPT recording (its bar, the show window); kMsgPptShowEnded at the sub bar ends it.
    CPptRecorder& Ppt() { return *m_pPpt; }
    WPARAM LastPointerHandle() const { return m_lastCursor; }

private:
    void onRecordStart();
    void removeRegionFrame();
    void deleteRegionBar();
    void pressPause(bool region);

    QWidget* m_pBar = nullptr;
    RecordingContext m_ctx;
    std::unique_ptr<ICaptureControl> m_pCapture;
    std::unique_ptr<CBoardRecorder> m_pBoard;
    std::unique_ptr<CPptRecorder> m_pPpt;
    std::unique_ptr<CRegionSelector> m_pSelector;
    QPointer<CFlashingWnd> m_pRegionFrame;
    QPointer<CScreenRecordControlDlg> m_pRegionBar;
    WPARAM m_lastCursor = 0;
};

}  // namespace slatix
