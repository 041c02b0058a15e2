#pragma once
// CWBOffice: the document converter. For now its folders and the GIF files of
// pictures: a private work folder in the temporary folder (named after the tick
// count at construction and removed with everything in it when the object goes),
// the page folders of documents inside it, and pictures saved as GIF87a from a
// QImage or from the clipboard. UI thread only (the clipboard lives there).

#include <QImage>
#include <QString>
#include <cstdint>

namespace slatix {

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

private:
    std::uint32_t m_dwWorkTick = 0;
    bool m_bDeleteWorkFolder = true;
    bool m_bOwnsWorkFolder = false;
    QString m_strLastImage;
};

}  // namespace slatix
