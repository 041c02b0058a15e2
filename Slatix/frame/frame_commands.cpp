// Command routing: what each tool-bar and menu command does. The view's own
// commands (zoom, pointer) go to it; everything else is handled here.

#include <QFileInfo>

#include "Slatix/collab/board/board_session.h"
#include "Slatix/engine/model/res_image.h"
#include "Slatix/engine/view/main_view.h"
#include "Slatix/frame/drawing_tool_bar.h"
#include "Slatix/frame/frame_ids.h"
#include "Slatix/frame/main_frame.h"
#include "Slatix/frame/tab_bars.h"
#include "Slatix/frame/top_bar.h"
#include "Slatix/recording/ui/recording_front.h"
#include "platform/gdi/logfont.h"
#include "platform/ink/ink_overlay.h"
#include "platform/win/prompter.h"

namespace slatix {

namespace {
// Turns a COLORREF from the attribute table into an opaque QColor. Alpha is not part of COLORREF,
// so onChooseColor adds the ink overlay's alpha separately.
QColor FromColorRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF ToColorRef(const QColor& c)
{
    return RGB(std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue()));
}
}  // namespace

// Returns true when a command is handled. Any id that no case matches goes to the view through the
// default branch, so the caller gets the view's answer. notify is the high word of the WM_COMMAND
// wParam.
bool CMainFrame::OnCommand(int id, int notify)
{
    CElectronicPenCore& core = Core();
    // Ids from ID_TOOL_FIRST to ID_TOOL_LAST inclusive are the drawing tools. The tool bar's
    // pressed button is set only after the engine has switched, so the two always agree.
    if (id >= ID_TOOL_FIRST && id <= ID_TOOL_LAST) {
        // The engine's tool switch disables the ink for every tool but the pencil,
        // drops a half-drawn shape and sets the mode or shape kind.
        core.AbortUnfinished();
        core.OnToolCommand(id);
        m_pToolBar->SetPressed(id);
        return true;
    }
    switch (id) {
        // These ids are handled where they are sent. Listing them here stops them from reaching
        // the default branch, which would pass them to the view as well.
        case ID_COLOR:
        case 32792:
        case 32793:
        case 32794:
        case 32798:
        case 32800:
        case ID_SKETCHPAD:
            // The work is done where these are sent (the colour button posts kMsgChooseColor).
            return true;
        case ID_SPOTLIGHT:
        case ID_PLAYBACK:
        case ID_DRAGALL:
            core.OnToolCommand(id);
            return true;
        case ID_POINTER:
        case ID_ZOOM_IN:
        case ID_ZOOM_OUT:
            // Zoom and pointer are the view's own commands, and its result is returned unchanged.
            return m_pView->OnCommand(id);
        case ID_REC_COLOR:
            pickRecordingColor();
            return true;
        case ID_REC_WIDTH:
        case ID_REC_DASH:
        case ID_REC_LINEEND:
            // A combo sends other notifications too, such as opening its list. Only a changed
            // selection is applied to the engine.
            if (notify == CBN_SELCHANGE) applyComboValue(id);
            return true;
        case ID_REC_HAND:
            // Through the engine, so the ink's off-canvas state goes with it.
            core.SetInkEnabled(false);
            core.AbortUnfinished();
            core.OnToolCommand(ID_DRAGALL);
            return true;
        case ID_REC_FONT:
            pickFont();
            return true;
        case ID_NEWPAGE:
            core.CmdNewPage();
            return true;
        case ID_CLEARSCREEN:
            core.CmdClearScreen();
            return true;
        case ID_NEWWEBPAGE:
            core.CmdNewWebPage();
            return true;
        case ID_INSERT_PICTURE:
            // Inserting a picture is refused while a camera page is open. The command still counts
            // as handled, so the view never sees it.
            if (hasCameraTab()) {
                GetPrompter().MessageBox(this, QStringLiteral("请停止摄像拍照功能方能插入图片!"),
                                         QStringLiteral("提示"), MB_OK);
                return true;
            }
            OpenDocuments(true);
            return true;
        case ID_OPEN_DOCUMENT:
            OpenDocuments(false);
            return true;
        case ID_FULLSCREEN: {
            CImageButton* button = m_pTopBar->Button(ID_FULLSCREEN);
            // The button has already toggled itself by the time this runs. A missing button counts
            // as unchecked, which leaves full screen.
            SetFullScreen(button && button->isChecked(), false);
            return true;
        }
        case ID_FULLSCREEN_ALL: {
            CImageButton* button = m_pTopBar->Button(ID_FULLSCREEN_ALL);
            if (!core.IsTeacher()) {
                // A guest cannot make everyone follow: the button goes back as it was.
                if (button) button->setChecked(m_bFullScreen);
                return true;
            }
            SetFullScreen(button && button->isChecked(), true);
            return true;
        }
        case ID_SYNCHRONISE:
            // With no board session the command does nothing, yet it is still reported as handled.
            if (m_pSession) m_pSession->SyncCommand();
            return true;
        case ID_BAR_SAVE:
            m_pView->OnSaveBoard();
            return true;
        case ID_BAR_EXPORT_PDF:
            exportLessonNotes();
            return true;
        case ID_BAR_OPEN:
            m_pView->OnOpenBoard();
            return true;
        case ID_BAR_PRINT:
            core.Print(core.PageCount());
            return true;
        case ID_BAR_ABOUT:
            showAbout();
            return true;
        case ID_REGION_RECORD:
            m_pRecording->OnRegionCommand();
            return true;
        case ID_SCREEN_CAPTURE:
            onScreenCapture();
            return true;
        case ID_CAMERA:
            // If the recording front refuses the camera, the command is dropped without a message.
            if (!m_pRecording->CameraAllowed()) return true;
            onCamera();
            return true;
        case ID_PREVIEW:
            showPreview();
            return true;
        case ID_DOC_PREV:
            DocumentTabs()->OnPrevious();
            return true;
        case ID_DOC_NEXT:
            DocumentTabs()->OnNext();
            return true;
        case ID_PPT_RECORD:
            onPptRecord();
            return true;
        case ID_WEB_GO:
        case ID_WEB_BACK:
        case ID_WEB_FORWARD:
        case ID_WEB_STOP:
        case ID_WEB_REFRESH:
        case ID_WEB_ANNOTATE:
        case ID_WEB_HISTORY:
            onWebCommand(id);
            return true;
        default:
            return m_pView->OnCommand(id);
    }
}

// Runs the same three steps as the tool range in OnCommand, always for the pencil.
void CMainFrame::choosePencil()
{
    Core().AbortUnfinished();
    Core().OnToolCommand(ID_PENCIL);
    m_pToolBar->SetPressed(ID_PENCIL);
}

void CMainFrame::applyComboValue(int id)
{
    CSubBar* bar = m_pTopBar->SubBar();
    CElectronicPenCore& core = Core();
    // A half-drawn shape is dropped first for every id, even one the switch below ignores.
    core.AbortUnfinished();
    switch (id) {
        case ID_REC_WIDTH: {
            const int width = bar->WidthCombo()->CurrentValue();
            core.SetAttribute(kAttrPenWidth, width);
            // The overlay keeps its own pen width at thirty times the engine's. For example, a
            // combo value of 2 becomes 60.0.
            if (InkOverlay* overlay = m_pView->Overlay()) overlay->DefaultDrawingAttributes().width = width * 30.0;
            break;
        }
        case ID_REC_DASH:
            core.SetAttribute(kAttrDashStyle, bar->DashCombo()->CurrentValue());
            break;
        case ID_REC_LINEEND:
            core.SetAttribute(kAttrLineEnd, bar->LineEndCombo()->CurrentValue());
            break;
        default:
            break;
    }
}

// When pen is true this edits the pen colour, otherwise the fill colour. The dialog opens on the
// stored colour, and cancelling leaves the attributes and swatches untouched.
void CMainFrame::onChooseColor(bool pen)
{
    CElectronicPenCore& core = Core();
    const int key = pen ? kAttrPenColor : kAttrFillColor;
    const auto chosen = GetPrompter().ChooseColor(this, FromColorRef(core.Attributes().GetColor(key)));
    if (!chosen) return;
    core.MutableAttributes().SetColor(key, ToColorRef(*chosen));
    if (pen) {
        if (InkOverlay* overlay = m_pView->Overlay()) {
            QColor ink = *chosen;
            // The overlay's ink colour takes its alpha from kAttrAlpha, with 255 passed as the
            // default when no alpha is stored.
            ink.setAlpha(core.Attributes().GetInt(kAttrAlpha, 255));
            overlay->DefaultDrawingAttributes().color = ink;
        }
    }
    // Both swatches are repainted from the attribute table, so they show the stored colour rather
    // than the dialog's raw result.
    syncColorButtons();
}

void CMainFrame::pickRecordingColor()
{
    CElectronicPenCore& core = Core();
    // Only a teacher with at least one page may change the recording colour.
    if (!core.HasPages() || !core.IsTeacher()) return;
    onChooseColor(true);
}

void CMainFrame::pickFont()
{
    CElectronicPenCore& core = Core();
    const LOGFONTW current = core.Attributes().GetFont(kAttrFont);
    const auto chosen = GetPrompter().ChooseFont(this, LogFontToQFont(current));
    if (!chosen) return;
    int pixels = chosen->pixelSize();
    // A font chosen in points has no pixel size, so it is converted at 96 dpi. For example, 12 pt
    // gives 12*96/72 + 0.5 = 16.5, which truncates to 16 pixels.
    if (pixels <= 0) pixels = int(chosen->pointSizeF() * 96.0 / 72.0 + 0.5);
    // The height is stored negated, and is never smaller in magnitude than 1.
    core.MutableAttributes().SetFont(kAttrFont, LogFontFromQFont(*chosen, -std::max(1, pixels)));
}

// The drawing-tool bar's colour button and the sub bar's swatch always get the same pen and fill
// pair.
void CMainFrame::syncColorButtons()
{
    const CAttributeTable& attrs = Core().Attributes();
    const QColor pen = FromColorRef(attrs.GetColor(kAttrPenColor));
    const QColor fill = FromColorRef(attrs.GetColor(kAttrFillColor));
    m_pToolBar->ColorButton()->SetColors(pen, fill);
    m_pTopBar->SubBar()->ColorSwatch()->SetColors(pen, fill);
}

void CMainFrame::onPictureChosen(const QString& path)
{
    CElectronicPenCore& core = Core();
    if (!core.HasPages() || !core.IsTeacher()) return;
    // Pictures named after one of the module's stamps stamp it where the teacher
    // clicks next; any other picture goes onto the page like an inserted one.
    bool numeric = false;
    // The whole name before the last dot must parse as an integer. For example, "1203.png" gives
    // 1203, while "a.png" or "12.3.png" fail, and the picture is then inserted as an image.
    const int id = QFileInfo(path).completeBaseName().toInt(&numeric);
    const auto& stamps = CResImage::StampIds();
    if (numeric && std::find(stamps.begin(), stamps.end(), id) != stamps.end()) {
        core.SelectStamp(id);
        // The tool bar is told -1, not a tool id, while the stamp waits for the next click.
        m_pToolBar->SetPressed(-1);
        return;
    }
    core.AddImage(0, path, false, true, false, false);
}

}  // namespace slatix
