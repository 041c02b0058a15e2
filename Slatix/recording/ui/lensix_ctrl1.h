#pragma once
// CLensixctrl1: the whiteboard's wrapper of the capture control. It creates the
// control by CLSID through the object layer as a child window of a container
// widget (hidden: the control draws nothing the user needs) and calls _DLensix
// by DISPID. The library is loaded at run time, never linked: when it is not
// registered or cannot be loaded, Create reports the failure and every member
// answers its default (−1 for the members that report success with 0).

#include <QRect>
#include <QString>

#include "lib/core/wintypes.h"
#include "platform/com/com.h"

class QWidget;

namespace slatix {

class CLensixctrl1
{
public:
    CLensixctrl1() = default;
    ~CLensixctrl1();
    CLensixctrl1(const CLensixctrl1&) = delete;
    CLensixctrl1& operator=(const CLensixctrl1&) = delete;

    // The capture control's own class; the default argument of Create.
    static const CLSID& DefaultClsid();

    HRESULT Create(QWidget* parent, const QRect& rect = QRect(), int controlId = 0);
    HRESULT Create(const CLSID& clsid, QWidget* parent, const QRect& rect, int controlId);
    void Destroy();
    bool IsCreated() const { return m_dispatch.IsAttached(); }
    QWidget* Window() const;
    // The result of the last Create (S_OK after a successful one).
    HRESULT CreateResult() const { return m_createResult; }

    void AboutBox();
    std::int32_t evcStart(const QString& saveFileName, HWND window, std::int32_t left, std::int32_t top,
                          std::int32_t width, std::int32_t height);
    std::int32_t evcStop(std::int32_t flag = 0);
    std::int32_t evcIsRecording();
    QString GetVersion();
    std::int32_t evcPause(std::int32_t flag = 0);
    std::int32_t evcResume(std::int32_t flag = 0);
    std::int32_t evcRun(std::int32_t flag = 0);
    std::int32_t evcInitSound(std::int32_t flag = 0);
    std::int32_t evcSetRecordWindow(HWND window);
    // frameDuration in 100-ns units (666666 for 15 frames per second).
    void evcSetVideoFps(std::int32_t frameDuration);
    std::int32_t evcStartCaptureVideo(const QString& saveFileName, HWND owner);
    void evcHandleGraphEvent();
    void evcCloseVideoCapture();
    void evcNotifyVideoOwnerMessage(HWND window, std::int32_t message, std::int32_t wParam, std::int32_t lParam);
    void evcResizeVideoWindow();
    void evcCaptureVideoPause();
    void evcCaptureVideoResume();
    void evcCaptureAVConfig(std::int32_t value);
    void evcCaptureImageSaveBitMap(const QString& saveFileName);
    void evcSetAudioMixMode(std::int32_t mixMode);
    void evcSetAudioDeNoiseMode(std::int32_t deNoiseMode);
    // 0 = .wmv (WMV2/WMA), 1 = .mp4 (H.264/AAC); applied by the next evcStart.
    // A control without the member leaves the format at .wmv; the result says so.
    HRESULT evcSetFileFormat(std::int32_t format);

private:
    std::int32_t CallLongOr(DISPID id, std::vector<Variant> args, std::int32_t fallback) const;

    ComPtr<IQtControl> m_control;
    DispatchDriver m_dispatch;
    HRESULT m_createResult = E_FAIL;
};

}  // namespace slatix
