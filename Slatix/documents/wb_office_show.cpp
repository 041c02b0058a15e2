// CWBOffice's slide show: starting a presentation in the show window, following
// it through the event sink and stopping it.

#include <QFileInfo>

#include "Slatix/contract/contract.h"
#include "Slatix/documents/office_convert.h"
#include "Slatix/documents/ppt_event_sink.h"
#include "Slatix/documents/slide_show.h"
#include "Slatix/documents/wb_office.h"
#include "platform/core/trace.h"
#include "platform/win/prompter.h"

namespace slatix {

namespace {

// Writes one show-window property as a 32-bit long through IDispatch::Invoke. The call's result is
// ignored, so a put that fails leaves that property as it was.
void PutPoints(IDispatch& window, DISPID id, std::int32_t points)
{
    Variant value = Variant::Long(points);
    window.Invoke(id, DISPATCH_PROPERTYPUT, std::span<Variant>(&value, 1), nullptr);
}

}  // namespace

int CWBOffice::StartPlayPpt(const QString& path, const QRect&, HWND notify)
{
    // The notify window is registered before showPdf can return early, so every outcome of this
    // call, including an early return, leaves it set.
    SetPptNotifyWindow(notify);
    QWidget* owner = WidgetFromHandle(notify);
    QString pdf;
    // showPdf's OfficeResult is passed on unchanged: kOfficeNoFile when the file is missing or
    // cannot be converted, and kOfficeNoProgram when LibreOffice cannot be found or started.
    if (const int result = showPdf(path, &pdf); result != kOfficeOk) return result;
    // The application object is created once and kept for later shows until StopPlayPpt resets it.
    if (!m_pPptApp) m_pPptApp = CSlideShow::Create();

    // The sink is advised only while none is held, so a second start reuses the existing
    // connection instead of advising again.
    if (!m_pSink) {
        ComPtr<IEventSource> container = ComPtr<IUnknown>(m_pPptApp.Get()).As<IEventSource>(IID_IEventSource);
        if (!container) {
            GetPrompter().MessageBox(owner, QStringLiteral("Couldn't get IConnectionPointContainer interface."),
                                     QStringLiteral("Slatix"), MB_OK);
        } else {
            PPTEventSink* sink = PPTEventSink::Create();
            std::uint32_t cookie = 0;
            // The cookie is stored on the sink because StopPlayPpt needs it to Unadvise. On
            // success the sink's reference from Create becomes the one held in m_pSink.
            if (SUCCEEDED(container->Advise(IID_EApplication, sink, &cookie))) {
                sink->m_dwCookie = cookie;
                m_pSink = sink;
                m_pConnectionPoint = container;
            } else {
                // The show goes on without events: only the recording bar can end it then.
                sink->Release();
                GetPrompter().MessageBox(owner, QStringLiteral("Couldn't find connection point via event GUID."),
                                         QStringLiteral("Slatix"), MB_OK);
            }
        }
    }

    // When Open fails, StopPlayPpt quits the application and drops the sink and the connection
    // point, so nothing stays open. The caller then sees kOfficeNoFile.
    if (!m_pPptApp->Open(pdf, QFileInfo(path).completeBaseName())) {
        StopPlayPpt();
        return kOfficeNoFile;
    }
    const int pages = m_pPptApp->SlideCount();
    // With no slides, the application is kept. The posted kMsgPptShowEnded, with lParam 1, lets
    // the notify window treat the show as ended.
    if (pages == 0) {
        GetPrompter().MessageBox(owner, QStringLiteral("你打开的文件为空PPT文档！"), QStringLiteral("信息"), MB_OK);
        PostMessage(notify, kMsgPptShowEnded, 0, 1);
        return -1;
    }
    // The slide size is truncated to whole points. The ratio is height over width, so 720 × 540
    // gives 0.75. A zero width leaves the ratio at 0 instead of dividing by zero.
    const QSizeF size = m_pPptApp->SlideSizePoints();
    m_nSlideWidth = int(size.width());
    m_nSlideHeight = int(size.height());
    m_fSlideRatio = m_nSlideWidth > 0 ? double(m_nSlideHeight) / m_nSlideWidth : 0;
    // The begin event puts the window at an interim place while Run runs.
    m_pPptApp->Run();
    // Without a show window the placement is skipped and the call still returns 0.
    if (ComPtr<IDispatch> window = m_pPptApp->SlideShowWindow()) {
        PutPoints(*window.Get(), DISPID_ShowWindowTop, 0);
        PutPoints(*window.Get(), DISPID_ShowWindowLeft, 0);
        PutPoints(*window.Get(), DISPID_ShowWindowWidth, 720);
        PutPoints(*window.Get(), DISPID_ShowWindowHeight, 540);
        window->Invoke(DISPID_ShowWindowActivate, DISPATCH_METHOD, {}, nullptr);
    }
    return 0;
}

int CWBOffice::showPdf(const QString& path, QString* pdf)
{
    const QFileInfo source(path);
    if (!source.isFile()) return kOfficeNoFile;
    // Because shortcuts are followed, anything classified as PDF is played as the file at this
    // path with no conversion.
    if (GetFileType(path, QString(), true) == kDocPdf) {
        *pdf = source.absoluteFilePath();
        return kOfficeOk;
    }
    // OpenDocument has converted it already: LibreOffice need not run twice.
    if (m_nType == kDocPowerPoint && m_strSource == source.absoluteFilePath()) {
        const QString converted = GetWorkFolder() + QStringLiteral("pdf/") +
                                  QFileInfo(m_strWorkingCopy).completeBaseName() + QStringLiteral(".pdf");
        if (QFileInfo::exists(converted)) {
            *pdf = converted;
            return kOfficeOk;
        }
    }
    // The fresh conversion goes into the work folder's "show" folder, and the result is awaited
    // here.
    const ConvertResult result =
        Converter().Convert(source.absoluteFilePath(), GetWorkFolder() + QStringLiteral("show"));
    // A missing program or a failed start gives kOfficeNoProgram (105). Every other non-Ok status
    // gives kOfficeNoFile (101).
    if (result.status == ConvertStatus::MissingProgram || result.status == ConvertStatus::StartFailed) {
        return kOfficeNoProgram;
    }
    if (result.status != ConvertStatus::Ok) return kOfficeNoFile;
    *pdf = result.pdfPath;
    return kOfficeOk;
}

int CWBOffice::StopPlayPpt()
{
    // With no application there is nothing to undo.
    if (!m_pPptApp) return 0;
    Trace("StopPlayPpt  1");
    // The order matters. The application quits first. Unadvise then needs both the connection
    // point and the sink's cookie, so those two are released only afterwards, and the application
    // goes last.
    m_pPptApp->Quit();
    Trace("StopPlayPpt  2");
    if (m_pConnectionPoint && m_pSink) m_pConnectionPoint->Unadvise(m_pSink->m_dwCookie);
    Trace("StopPlayPpt  3");
    m_pConnectionPoint.Reset();
    Trace("StopPlayPpt  4");
    if (m_pSink) m_pSink->Release();
    m_pSink = nullptr;
    Trace("StopPlayPpt  5");
    m_pPptApp.Reset();
    Trace("StopPlayPpt  6");
    return 0;
}

}  // namespace slatix
