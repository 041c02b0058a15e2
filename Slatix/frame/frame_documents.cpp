// The frame's side of the open routine: "打开文档" (and the view's Ctrl+O) and
// "插入图片" run it; prompts go through the prompter, the wait cursor and the
// status bar's second progress bar show while a document's pages go in.

#include <QApplication>
#include <QCursor>

#include "Slatix/documents/document_import.h"
#include "Slatix/engine/view/main_view.h"
#include "Slatix/frame/main_frame.h"
#include "Slatix/widgets/progress.h"
#include "platform/win/prompter.h"

namespace slatix {

namespace {

class FrameImportHost : public ImportHost
{
public:
    explicit FrameImportHost(CMainFrame& frame) : m_frame(frame) {}
    ~FrameImportHost() override { SetWaitCursor(false); }
    FrameImportHost(const FrameImportHost&) = delete;
    FrameImportHost& operator=(const FrameImportHost&) = delete;

    void Message(const QString& text) override
    {
        GetPrompter().MessageBox(&m_frame, text, QStringLiteral("Slatix"), MB_OK);
    }
    QString ChooseFile(const QString& filter, const QString& folder) override
    {
        FileDialogRequest request;
        request.filter = filter;
        request.initialFolder = folder;
        return GetPrompter().OpenFile(&m_frame, request).value_or(QString());
    }
    void SetWaitCursor(bool on) override
    {
        if (on == m_waiting) return;
        m_waiting = on;
        if (on) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            QApplication::restoreOverrideCursor();
        }
    }
    void Progress(int done, int total) override
    {
        CMacProgressCtrl* bar = m_frame.Progress(1);
        if (!bar) return;
        if (total <= 0) {
            bar->hide();
            return;
        }
        bar->setRange(0, total);
        bar->setValue(done);
        bar->setFormat(QStringLiteral("%v/%m"));
        bar->show();
        bar->raise();
    }

private:
    CMainFrame& m_frame;
    bool m_waiting = false;
};

}  // namespace

void CMainFrame::OpenDocuments(bool picturesOnly)
{
    if (!m_pOffice) m_pOffice = std::make_unique<CWBOffice>();
    if (!m_pImport) {
        m_pImportHost = std::make_unique<FrameImportHost>(*this);
        m_pImport = std::make_unique<DocumentImport>(Core(), *m_pOffice, *m_pImportHost);
    }
    m_pImport->Run(picturesOnly);
}

}  // namespace slatix
