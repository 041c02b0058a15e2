#pragma once
// CWBOffice: the document converter. It turns one document at a time into one
// picture per page: Office files through LibreOffice (a separate process, a
// private profile) to PDF, PDF pages through poppler, text pages drawn here. It
// also keeps the folders (a private work folder in the temporary folder, named
// after the tick count at construction and removed with everything in it when
// the object goes, with the page folders of documents inside it) and saves
// pictures as GIF87a from a QImage or from the clipboard. UI thread only (the
// clipboard and the asynchronous conversion's signal live there).

#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/com/events.h"
#include "platform/win/messages.h"

namespace slatix {

class CSlideShow;
class PPTEventSink;
class OfficeConverter;
class PdfPages;
struct ConvertResult;

// Document types, from the lower-cased extension.
enum DocumentType : int {
    kDocUnknown = 0,
    kDocPowerPoint = 1,
    kDocWord = 2,
    kDocExcel = 3,
    kDocPdf = 4,
    kDocText = 5,
    kDocWebPage = 6,
    kDocGif = 7,
    kDocJpeg = 8,
    kDocPng = 9,
    kDocBmp = 10,
    kDocShortcut = 11,
    kDocInternetShortcut = 12,
    kDocAll = 13,  // not a file type: CloseDocuments closes everything
    kDocSketchpad = 14,
};

// Results of OpenDocument and ConvertPage.
enum OfficeResult : int {
    kOfficeOk = 0,
    kOfficeReused = 10,      // the page's picture was there already
    kOfficeReusedGif = 11,   // a GIF of the page was there (flag kConvertTryGif)
    kOfficeNoFile = 101,     // empty path, missing file, PDF or text that cannot be opened
    kOfficeUnknown = 103,    // unrecognised type
    kOfficeNoProgram = 105,  // the converting application cannot be started
    kOfficePageRange = 106,
    kOfficeWordCopy = 107,  // a Word page was not made
    kOfficeNotOpen = 111,   // nothing open for that type, or its conversion failed
    kOfficePdfCopy = 112,   // a PDF page was not made, or the text could not be read
    kOfficeWebPage = 200,   // nothing done
};

// ConvertPage flags.
constexpr int kConvertTryGif = 1;  // a GIF of the page is taken when present
constexpr int kConvertAgain = 2;   // convert even if the picture exists

class CWBOffice
{
public:
    CWBOffice();
    ~CWBOffice();
    CWBOffice(const CWBOffice&) = delete;
    CWBOffice& operator=(const CWBOffice&) = delete;

    // The type from the extension (the given one replaces the path's). A
    // shortcut (".lnk", or a freedesktop ".desktop" link) is 11 unless followed;
    // followed, its target is classified without following further, and one
    // that cannot be resolved is 0.
    static int GetFileType(const QString& path, const QString& extension = QString(), bool followShortcut = false);
    // The file a freedesktop link points to; empty when it cannot be resolved.
    static QString ShortcutTarget(const QString& path);
    // Replaces `to` with a copy of `from` with the same last-write time, through a
    // temporary name so a failed copy leaves the old file whole.
    static bool CopyKeepingTime(const QString& from, const QString& to);
    // What the message about a missing application calls the program a type
    // needs (type 0: "未知文件格式").
    static QString ApplicationName(int type);

    // Opens the document and counts its pages; an OfficeResult. Office files are
    // converted to PDF here, which blocks until LibreOffice is done.
    int OpenDocument(const QString& path);
    // The same, but LibreOffice runs while the event loop goes on; `done` gets
    // the result from the event loop (at once for the other types). False
    // without calling `done` while a conversion is running.
    bool StartOpenDocument(const QString& path, std::function<void(int)> done);
    bool IsOpening() const { return static_cast<bool>(m_openDone); }
    // Writes page `page` (from 1) of the open document as a picture; an
    // OfficeResult. `folder` empty: the document's page folder. Afterwards
    // LastImagePath() is the picture's path, also when it was not made.
    int ConvertPage(int page, int flags = 0, const QString& folder = QString());
    // Closes what the previous document left open; kDocAll closes everything.
    void CloseDocuments(int type);

    // Empty name: the work folder; otherwise the page folder of that document
    // (work folder / Send / name). The folder and its parents are created. The
    // result ends with "/". A name is reduced to its base name first, so it can
    // never reach outside the work folder.
    QString GetWorkFolder(const QString& name = QString());
    // Creates each folder of the path in turn ("\" counts as "/"); true when the
    // whole path exists afterwards.
    static bool CreateFolders(const QString& path);
    // Removes every file and sub-folder of the folder, then the folder. Symbolic
    // links are removed, never followed. True when the folder is gone.
    static bool DeleteFolder(const QString& path);
    // Non-zero when written. With a picture, writes it; with a null image, writes
    // the clipboard's picture (and empties the clipboard). Either way the path is
    // remembered as the last image.
    int SavePictureGif(const QImage* picture, const QString& path);

    // The open document's record.
    int PageCount() const { return m_nPageCount; }
    int CurrentPage() const { return m_nCurrentPage; }
    int Type() const { return m_nType; }
    std::uint32_t OpenTick() const { return m_dwOpenTick; }
    QString SourcePath() const { return m_strSource; }
    QString FileName() const { return m_strFileName; }
    QString WorkingCopyPath() const { return m_strWorkingCopy; }
    QString LastImagePath() const { return m_strLastImage; }
    QString AlternateImagePath() const { return m_strAltImage; }
    // Slide size in points, from the converted presentation.
    int SlideWidth() const { return m_nSlideWidth; }
    int SlideHeight() const { return m_nSlideHeight; }

    std::uint32_t WorkFolderTick() const { return m_dwWorkTick; }
    // Set by default: the destructor removes the work folder.
    void SetDeleteWorkFolder(bool on) { m_bDeleteWorkFolder = on; }
    // The LibreOffice program (empty: soffice on the PATH) and its time-out.
    OfficeConverter& Converter();

    // Plays the presentation as a slide show in a window of its own, placed at
    // the top-left corner, 720 × 540 points; `notify` gets kMsgPptShowEnded when
    // the show ends. 0 started; -1 no slides (after its message, with
    // kMsgPptShowEnded posted); 105 the show cannot be made (no LibreOffice for an
    // Office file); 101 the presentation cannot be read (nothing stays open).
    // `showRect` is not used: the show places itself.
    int StartPlayPpt(const QString& path, const QRect& showRect, HWND notify);
    // Ends the show and lets the presentation go; 0 always, also when nothing runs.
    int StopPlayPpt();
    // The running show (null when none), for the frame and tests.
    CSlideShow* SlideShow() const { return m_pPptApp.Get(); }

private:
    // Steps of OpenDocument up to the conversion: kOfficeOk when an Office file
    // is ready to be converted, any other value is the final result.
    int prepareOpen(const QString& path, bool* convert);
    int finishOfficeOpen(const ConvertResult& result);
    int openText();
    int convertOfficePage(int page, const QString& image);
    int convertText(int page, const QString& image);
    QImage sheetPicture(int page) const;
    QString pageFolder(const QString& folder);

    std::uint32_t m_dwWorkTick = 0;
    bool m_bDeleteWorkFolder = true;
    bool m_bOwnsWorkFolder = false;

    int m_nPageCount = 0;
    int m_nCurrentPage = 0;
    int m_nType = kDocUnknown;
    std::uint32_t m_dwOpenTick = 0;
    QString m_strSource;
    QString m_strFileName;
    QString m_strWorkingCopy;
    QString m_strLastImage;
    QString m_strAltImage;

    int m_nSlideWidth = 0;
    int m_nSlideHeight = 0;
    double m_fSlideRatio = 0.0;
    double m_dpiX = 96.0;
    double m_dpiY = 96.0;
    int m_nPdfZoom = 130;

    std::unique_ptr<OfficeConverter> m_pConverter;
    std::unique_ptr<PdfPages> m_pPdf;  // the open PDF, or an Office file's conversion
    // The open text file: its bytes, where pages 2, 3, … start, and whether it is UTF-8.
    QByteArray m_text;
    std::vector<qsizetype> m_textPages;
    bool m_bTextUtf8 = true;
    bool m_bTextOpen = false;
    // Last-write time of each document's source when it was last opened: a changed
    // document's old page pictures go even after its working copy was removed.
    std::map<QString, QDateTime> m_sourceTimes;
    std::function<void(int)> m_openDone;

    // The PDF a show plays: the file itself, the open document's conversion when it
    // is this presentation, or a new conversion; an OfficeResult.
    int showPdf(const QString& path, QString* pdf);

    // The slide show: the application, its connection point and our sink.
    ComPtr<CSlideShow> m_pPptApp;
    ComPtr<IEventSource> m_pConnectionPoint;
    PPTEventSink* m_pSink = nullptr;  // one reference of ours
};

}  // namespace slatix
