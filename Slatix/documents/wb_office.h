#pragma once
// CWBOffice: the document converter. For now its folders and the GIF files of
// pictures: a private work folder in the temporary folder (named after the tick
// count at construction and removed with everything in it when the object goes),
// the page folders of documents inside it, and pictures saved as GIF87a from a
// QImage or from the clipboard. UI thread only (the clipboard lives there).

#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>

#include "platform/com/events.h"
#include "platform/win/messages.h"

namespace slatix {

class CSlideShow;
class PPTEventSink;

class CWBOffice
{
public:
    CWBOffice();
    ~CWBOffice();
    CWBOffice(const CWBOffice&) = delete;
    CWBOffice& operator=(const CWBOffice&) = delete;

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

    QString LastImagePath() const { return m_strLastImage; }
    std::uint32_t WorkFolderTick() const { return m_dwWorkTick; }
    // Set by default: the destructor removes the work folder.
    void SetDeleteWorkFolder(bool on) { m_bDeleteWorkFolder = on; }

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
    int SlideWidthPoints() const { return m_nSlideWidth; }
    int SlideHeightPoints() const { return m_nSlideHeight; }

private:
    std::uint32_t m_dwWorkTick = 0;
    bool m_bDeleteWorkFolder = true;
    bool m_bOwnsWorkFolder = false;
    QString m_strLastImage;

    // The slide show: the application, its connection point and our sink.
    ComPtr<CSlideShow> m_pPptApp;
    ComPtr<IEventSource> m_pConnectionPoint;
    PPTEventSink* m_pSink = nullptr;  // one reference of ours
    int m_nSlideWidth = 0;
    int m_nSlideHeight = 0;
    double m_dPageRatio = 0;
};

}  // namespace slatix
