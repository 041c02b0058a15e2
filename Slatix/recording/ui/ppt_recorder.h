#pragma once
// The PPT recording's state in the recording front end: its bar, the show
// window it records, and the end of the flow, whether the bar stops it or the
// show ends by itself (kMsgPptShowEnded at the sub tool bar). The frame starts
// the flow (it owns the converter that plays the show). UI thread only.

#include <QPointer>
#include <QRect>

#include "Slatix/recording/ui/ppt_control_dlg.h"
#include "Slatix/recording/ui/recording_context.h"

namespace slatix {

class CPptRecorder
{
public:
    // `subBar` is shown again when a show ends.
    CPptRecorder(RecordingContext& context, QWidget* subBar);
    ~CPptRecorder();
    CPptRecorder(const CPptRecorder&) = delete;
    CPptRecorder& operator=(const CPptRecorder&) = delete;

    // Makes the bar, hidden until the show window is found.
    void CreateBar();
    void DeleteBar();
    // Takes the last visible top-level window whose title contains "幻灯片放映" as
    // the show window, brings it to the front and puts the bar beside it (2 pixels
    // right of its client width, 50 from the top of the screen). With one found,
    // PPT recording mode is 1. False (the bar stays hidden) when none is there.
    bool FindShowWindow();
    // The end of the show: the recording stops, the show is closed, the host comes back.
    void OnShowEnded();

    CPptControlDlg* Bar() const { return m_pBar.data(); }
    HWND ShowWindow() const { return m_hShowWindow; }
    QRect ShowClientRect() const { return m_showClient; }

private:
    // Bar stopped by its own button: the show ends, the bar goes, the host is back.
    void finishFromBar();

    RecordingContext& m_ctx;
    QWidget* m_pSubBar;
    QPointer<CPptControlDlg> m_pBar;
    HWND m_hShowWindow = 0;
    QRect m_showClient;
};

}  // namespace slatix
