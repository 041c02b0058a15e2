#pragma once
// The open routine of the board: a document becomes a document page with one
// sub-page per further page, each carrying its page picture locked at the
// top-left corner; a picture file is put on the current page. The routine is the
// same in the program and in the board tool; what surrounds it (message boxes,
// the file dialog, the cursor, the status bar's progress, the frame's tabs) is
// reached through ImportHost. LibreOffice runs as a separate process while the
// event loop goes on, and the pages are then added one per turn of the loop, in
// order. UI thread only.

#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <string>

namespace slatix {

class CElectronicPenCore;
class CWBOffice;

class ImportHost
{
public:
    virtual ~ImportHost() = default;
    // A message box (caption "Slatix", one OK button).
    virtual void Message(const QString& text) = 0;
    // The open-file dialog with a Windows-style filter; empty when cancelled.
    virtual QString ChooseFile(const QString& filter, const QString& folder) = 0;
    virtual void SetWaitCursor(bool /*on*/) {}
    // `done` of `total` pages are on the board; total 0 ends the progress.
    virtual void Progress(int /*done*/, int /*total*/) {}
    // A Sketchpad file was chosen.
    virtual void OpenSketchpad(const QString& /*path*/) {}
};

class DocumentImport : public QObject
{
    Q_OBJECT
public:
    // Nothing is owned; all three outlive this object.
    DocumentImport(CElectronicPenCore& core, CWBOffice& office, ImportHost& host, QObject* parent = nullptr);

    // The whole routine: limits, the dialog, then Import. Documents, or pictures only.
    void Run(bool picturesOnly);
    // From a chosen file on. finished() follows, at once or once the pages are in.
    void Import(const QString& path);
    bool IsBusy() const { return m_busy; }

    // Where the last run ended: the document page (0 when none was made), the
    // page pictures in order, and CWBOffice's open result (-1 before it ran).
    int DocumentPageId() const { return m_docPageId; }
    const QStringList& Pictures() const { return m_pictures; }
    int OpenResult() const { return m_openResult; }
    // The folder of the last chosen file (the picture dialog starts there).
    QString LastFolder() const { return m_lastFolder; }

    static QString DocumentFilter();
    static QString PictureFilter();

signals:
    // ok: at least one page or picture reached the board.
    void finished(bool ok);

private:
    void afterOpen(int result);
    void addPage(int page);
    void finish(bool ok);
    void stopImportMark();

    CElectronicPenCore& m_core;
    CWBOffice& m_office;
    ImportHost& m_host;
    bool m_busy = false;
    int m_docPageId = 0;
    int m_openResult = -1;
    int m_pageCount = 0;
    int m_previousMode = 0;
    bool m_previousInk = false;
    int m_type = 0;
    std::u16string m_name;
    QStringList m_pictures;
    bool m_oversize = false;
    QString m_lastFolder;
};

}  // namespace slatix
