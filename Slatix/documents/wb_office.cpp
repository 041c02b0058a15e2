/*
 * Opens whiteboard documents and turns their pages into picture files in a per-instance work
 * folder. prepareOpen classifies the file by extension, copies it into the work folder with its
 * modification time, and opens PDFs and text directly. Office files go through OfficeConverter to
 * a PDF, either synchronously in OpenDocument or asynchronously in StartOpenDocument;
 * finishOfficeOpen then opens that PDF. ConvertPage renders one page, as JPEG for slides and GIF
 * otherwise, under a name built from the open tick and page number, and reuses files already
 * there. The destructor stops the show, closes documents, drops the converter and removes the work
 * folder when this instance created it.
 */
#include "Slatix/documents/wb_office.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Slatix/documents/office_convert.h"
#include "Slatix/documents/slide_show.h"
#include "Slatix/recording/ui/clipboard_gif.h"
#include "lib/text/cp936.h"
#include "lib/text/utf.h"
#include "platform/core/tick_count.h"
#include "platform/core/trace.h"
#include "platform/settings/paths.h"

namespace slatix {

namespace {

QString WithSlash(QString folder)
{
    // The trailing slash lets callers append a file name directly, as in GetWorkFolder() +
    // "office".
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

// What is left of a document name once every folder part is gone.
QString BaseName(QString name)
{
    // Both separators count, so "C:\docs\a.ppt" and "docs/a.ppt" both give "a.ppt". Names of "."
    // or ".." give empty, so they cannot step out of a folder they are joined to.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    if (name == QLatin1String(".") || name == QLatin1String("..")) return {};
    return name;
}

struct TypeByExtension
{
    const char* extension;
    int type;
};

// Matched case-insensitively against the lowered extension, leading dot included, by GetFileType.
constexpr TypeByExtension kTypes[] = {
    {".ppt", kDocPowerPoint}, {".pptx", kDocPowerPoint}, {".pot", kDocPowerPoint},   {".pps", kDocPowerPoint},
    {".doc", kDocWord},       {".docx", kDocWord},       {".xls", kDocExcel},        {".xlsx", kDocExcel},
    {".pdf", kDocPdf},        {".txt", kDocText},        {".bat", kDocText},         {".ini", kDocText},
    {".h", kDocText},         {".cpp", kDocText},        {".html", kDocWebPage},     {".htm", kDocWebPage},
    {".gif", kDocGif},        {".jpg", kDocJpeg},        {".jpeg", kDocJpeg},        {".png", kDocPng},
    {".bmp", kDocBmp},        {".lnk", kDocShortcut},    {".desktop", kDocShortcut}, {".url", kDocInternetShortcut},
    {".gsp", kDocSketchpad},
};

// Lines per text page, and the text page's geometry in pixels.
constexpr int kTextLinesPerPage = 30;
constexpr int kTextWidth = 800;
constexpr int kTextLeft = 10;
constexpr int kTextTop = 10;
constexpr int kTextLineBox = 25;
constexpr int kTextLineGap = 5;
constexpr int kTextBottomMargin = 10;
constexpr int kTextFontPixels = 16;
// A text file beyond this is not read into memory.
constexpr qint64 kMaxTextBytes = 64LL * 1024 * 1024;
// Word pages: the margin a copied page is drawn with.
constexpr int kWordMargin = 30;
// Excel sheets: tiles of 800 x 1200 pixels (portrait) or 1200 x 800, at most ten.
constexpr int kTileShort = 800;
constexpr int kTileLong = 1200;
constexpr int kMaxTiles = 10;
constexpr int kSingleTileExtra = 100;
// The slide size in pixels is the size in points divided by this.
constexpr double kSlideScale = 0.75;
constexpr int kJpegQuality = 90;

// The target of a freedesktop link: "URL=" of a Link entry, or the file of an
// Application's "Exec=" when it names one. Empty when there is none.
QString DesktopTarget(const QString& path)
{
    QFile file(path);
    // Files that cannot be opened, or that are over 64 KiB, give no target.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024) return {};
    QString type;
    QString url;
    bool inEntry = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Only keys inside the [Desktop Entry] group count. Any other group header switches
            // reading off until that group appears again.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry) continue;
        // A later Type= or URL= line replaces an earlier one.
        if (line.startsWith(QLatin1String("Type="))) type = line.mid(5);
        if (line.startsWith(QLatin1String("URL="))) url = line.mid(4);
    }
    if (type != QLatin1String("Link") || url.isEmpty()) return {};
    const QUrl target(url);
    // A file URL gives its local path, and a URL without a scheme is returned as written. For
    // other schemes only the URL's path part is returned, which GetFileType can still read an
    // extension from.
    if (target.isLocalFile()) return target.toLocalFile();
    return target.isRelative() ? url : target.path();
}

}  // namespace

// The work folder name is derived from the tick at construction, and the loop below moves past
// names already on disk.
CWBOffice::CWBOffice() : m_dwWorkTick(GetTickCount())
{
    // The destructor removes the work folder with everything in it: a folder some
    // other converter (of this or another process) made with the same tick must
    // not be taken over, so the tick moves on to a free name.
    while (QFileInfo::exists(paths::WorkFolder(m_dwWorkTick))) ++m_dwWorkTick;
    // The screen's logical DPI is read only in a GUI application with a primary screen. Otherwise
    // m_dpiX and m_dpiY keep their initial values.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            m_dpiX = screen->logicalDotsPerInchX();
            m_dpiY = screen->logicalDotsPerInchY();
        }
    }
}

CWBOffice::~CWBOffice()
{
    // The show never outlives the whiteboard.
    StopPlayPpt();
    // Documents are closed and the converter released before the folder goes, because the
    // converter's profile lives inside the work folder.
    CloseDocuments(kDocAll);
    m_pConverter.reset();
    // Both flags must hold: deletion is enabled, and this instance created the folder through
    // GetWorkFolder.
    if (m_bDeleteWorkFolder && m_bOwnsWorkFolder) DeleteFolder(paths::WorkFolder(m_dwWorkTick));
}

OfficeConverter& CWBOffice::Converter()
{
    // The profile lives in the work folder: private to this converter, kept for
    // the session so LibreOffice sets it up once, and removed with the folder.
    if (!m_pConverter) m_pConverter = std::make_unique<OfficeConverter>(GetWorkFolder() + QStringLiteral("office"));
    return *m_pConverter;
}

bool CWBOffice::CopyKeepingTime(const QString& from, const QString& to)
{
    // Copying goes to "<to>.part" first. The stale .part is removed because QFile::copy does not
    // overwrite.
    const QString part = to + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(from, part)) return false;
    {
        QFile copy(part);
        if (copy.open(QIODevice::ReadWrite)) {
            // The source's modification time is stamped on the copy. prepareOpen compares the
            // copy's time with the source's to see whether the document changed.
            copy.setFileTime(QFileInfo(from).lastModified(), QFileDevice::FileModificationTime);
        }
    }
    // rename replaces an existing working copy in one step, so the target is never left half
    // written. On failure the .part file is removed.
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(to).constData()) != 0) {
        QFile::remove(part);
        return false;
    }
    return true;
}

QString CWBOffice::ShortcutTarget(const QString& path) { return DesktopTarget(path); }

int CWBOffice::GetFileType(const QString& path, const QString& extension, bool followShortcut)
{
    QString ext = extension;
    if (ext.isEmpty()) {
        const QString name = BaseName(path);
        // Without an extension parameter, the extension is taken from the last dot of the base
        // name. A name with no dot is unknown.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0) return kDocUnknown;
        ext = name.mid(dot);
    }
    // "pptx" and ".PPTX" both become ".pptx" before the table lookup.
    if (!ext.startsWith(QLatin1Char('.'))) ext.prepend(QLatin1Char('.'));
    ext = ext.toLower();
    int type = kDocUnknown;
    for (const auto& t : kTypes) {
        if (ext == QLatin1String(t.extension)) type = t.type;
    }
    if (type != kDocShortcut || !followShortcut) return type;
    // Windows shortcuts cannot be resolved here; freedesktop links can.
    if (ext != QLatin1String(".desktop")) return kDocUnknown;
    const QString target = DesktopTarget(path);
    // The link's target is classified without following further links, so a link to another
    // .desktop file gives kDocShortcut. No target gives unknown.
    return target.isEmpty() ? kDocUnknown : GetFileType(target, QString(), false);
}

QString CWBOffice::ApplicationName(int type)
{
    switch (type) {
        case kDocPowerPoint:
            return QStringLiteral("LibreOffice Impress");
        case kDocWord:
            return QStringLiteral("LibreOffice Writer");
        case kDocExcel:
            return QStringLiteral("LibreOffice Calc");
        case kDocPdf:
            return QStringLiteral("poppler");
        default:
            return QStringLiteral("未知文件格式");
    }
}

int CWBOffice::prepareOpen(const QString& path, bool* convert)
{
    *convert = false;
    // An empty path and a path that is not a regular file both give kOfficeNoFile. An unrecognised
    // extension gives kOfficeUnknown and is tested before the file is checked.
    if (path.isEmpty()) return kOfficeNoFile;
    m_strLastImage.clear();
    const int type = GetFileType(path, QString(), true);
    if (type == kDocUnknown) return kOfficeUnknown;
    const QFileInfo source(path);
    if (!source.isFile()) return kOfficeNoFile;
    CloseDocuments(type);

    // The open tick goes into every page picture name made for this opening; see ConvertPage.
    m_dwOpenTick = GetTickCount();
    m_strSource = source.absoluteFilePath();
    m_strFileName = source.fileName();
    m_nType = type;
    m_nCurrentPage = 1;
    m_nPageCount = 0;
    m_pPdf.reset();

    QString copyName = m_strFileName;
    if (type == kDocExcel) {
        const qsizetype dot = copyName.lastIndexOf(QLatin1Char('.'));
        // Excel working copies are renamed with a fixed suffix, for example "book.xlsx" becomes
        // "book-copy.xls".
        copyName = copyName.left(dot) + QStringLiteral("-copy.xls");
    }
    m_strWorkingCopy = GetWorkFolder() + copyName;
    // Pictures of an older state of this document must not pass for the new one.
    const QDateTime written = source.lastModified();
    const QFileInfo copy(m_strWorkingCopy);
    const auto known = m_sourceTimes.find(m_strFileName);
    // With a working copy present, its stamped time is compared with the source's. Without one,
    // the time remembered for this file name from an earlier open is used. A name never seen
    // before counts as unchanged.
    const bool changed =
        copy.exists() ? copy.lastModified() != written : known != m_sourceTimes.end() && known->second != written;
    if (changed) {
        CloseDocuments(kDocAll);
        m_nType = type;
        // The document's page picture folder is emptied, so that old page pictures cannot be
        // reused for the new contents.
        DeleteFolder(pageFolder(QString()));
    }
    m_sourceTimes[m_strFileName] = written;
    // A source that already is the working copy is not copied onto itself.
    if (QFileInfo(m_strWorkingCopy).absoluteFilePath() != m_strSource &&
        !CopyKeepingTime(m_strSource, m_strWorkingCopy)) {
        return kOfficeNoFile;
    }

    switch (type) {
        case kDocPowerPoint:
        case kDocWord:
        case kDocExcel:
            *convert = true;
            return kOfficeOk;
        case kDocPdf:
            m_pPdf = std::make_unique<PdfPages>();
            if (!m_pPdf->Open(m_strWorkingCopy)) {
                m_pPdf.reset();
                return kOfficeNoFile;
            }
            m_nPageCount = m_pPdf->PageCount();
            return kOfficeOk;
        case kDocText:
            return openText();
        case kDocWebPage:
            return kOfficeWebPage;
        default:
            // Shortcuts and internet shortcuts open without pages.
            return kOfficeOk;
    }
}

int CWBOffice::finishOfficeOpen(const ConvertResult& result)
{
    // A converter that is missing or fails to start reports kOfficeNoProgram. Every other failure
    // is traced and reported as kOfficeNoFile.
    if (result.status == ConvertStatus::MissingProgram || result.status == ConvertStatus::StartFailed) {
        return kOfficeNoProgram;
    }
    if (result.status != ConvertStatus::Ok) {
        Trace("CWBOffice: %s not converted: %s", qPrintable(m_strFileName), qPrintable(result.detail));
        return kOfficeNoFile;
    }
    m_pPdf = std::make_unique<PdfPages>();
    if (!m_pPdf->Open(result.pdfPath)) {
        m_pPdf.reset();
        return kOfficeNoFile;
    }
    m_nPageCount = m_pPdf->PageCount();
    if (m_nType == kDocPowerPoint) {
        const QSizeF slide = m_pPdf->PageSizePoints(0);
        // Slide size comes from the first PDF page in points, truncated to int. The ratio is
        // height / width, for example 540 / 720 = 0.75, or 0 when the width is 0.
        m_nSlideWidth = static_cast<int>(slide.width());
        m_nSlideHeight = static_cast<int>(slide.height());
        m_fSlideRatio = m_nSlideWidth > 0 ? double(m_nSlideHeight) / m_nSlideWidth : 0.0;
    }
    return kOfficeOk;
}

int CWBOffice::OpenDocument(const QString& path)
{
    if (IsOpening()) return kOfficeNotOpen;
    bool convert = false;
    const int result = prepareOpen(path, &convert);
    if (!convert) return result;
    // Excel sheets convert one sheet per PDF page; the other office types keep the converter's
    // normal pagination.
    const PdfLayout layout = m_nType == kDocExcel ? PdfLayout::SheetPerPage : PdfLayout::Pages;
    return finishOfficeOpen(Converter().Convert(m_strWorkingCopy, GetWorkFolder() + QStringLiteral("pdf"), layout));
}

bool CWBOffice::StartOpenDocument(const QString& path, std::function<void(int)> done)
{
    if (IsOpening()) return false;
    bool convert = false;
    const int result = prepareOpen(path, &convert);
    // Files that need no conversion report through done before this returns true.
    if (!convert) {
        done(result);
        return true;
    }
    m_openDone = std::move(done);
    OfficeConverter& converter = Converter();
    // Earlier handlers are disconnected so one finished signal reaches only the open started here.
    QObject::disconnect(&converter, &OfficeConverter::finished, nullptr, nullptr);
    QObject::connect(&converter, &OfficeConverter::finished, &converter, [this](const ConvertResult& r) {
        const int code = finishOfficeOpen(r);
        // The callback is moved out and cleared before it runs. Once the open has reported,
        // CloseDocuments no longer sees a pending conversion to cancel.
        auto report = std::move(m_openDone);
        m_openDone = nullptr;
        if (report) report(code);
    });
    const PdfLayout layout = m_nType == kDocExcel ? PdfLayout::SheetPerPage : PdfLayout::Pages;
    converter.Start(m_strWorkingCopy, GetWorkFolder() + QStringLiteral("pdf"), layout);
    return true;
}

int CWBOffice::openText()
{
    m_text.clear();
    m_textPages.clear();
    m_bTextOpen = false;
    QFile file(m_strWorkingCopy);
    if (!file.open(QIODevice::ReadOnly)) return kOfficeNoFile;
    // Files over kMaxTextBytes, and reads that come back short, answer kOfficePdfCopy and leave
    // the text closed.
    if (file.size() > kMaxTextBytes) return kOfficePdfCopy;
    m_text = file.readAll();
    if (m_text.size() != file.size()) {
        m_text.clear();
        return kOfficePdfCopy;
    }
    // The encoding is chosen once for the whole file. Valid UTF-8 is decoded as UTF-8, and
    // anything else line by line as CP936 in convertText.
    m_bTextUtf8 = Utf8ToUtf16Strict(std::string_view(m_text.constData(), std::size_t(m_text.size()))).has_value();
    int lines = 0;
    qsizetype pos = 0;
    while (pos < m_text.size()) {
        const qsizetype end = m_text.indexOf('\n', pos);
        pos = end < 0 ? m_text.size() : end + 1;
        ++lines;
        if (lines % kTextLinesPerPage == 0 && pos < m_text.size()) m_textPages.push_back(pos);
    }
    m_bTextOpen = true;
    m_nPageCount = (lines + kTextLinesPerPage - 1) / kTextLinesPerPage;
    return kOfficeOk;
}

void CWBOffice::CloseDocuments(int type)
{
    if (type == kDocAll && m_openDone) {
        // A conversion still running belongs to the document being closed.
        if (m_pConverter) m_pConverter->Cancel();
        m_openDone = nullptr;
    }
    if (type == m_nType) return;
    m_pPdf.reset();
    if (type == kDocAll || type == kDocText) {
        m_bTextOpen = false;
        m_text.clear();
        m_textPages.clear();
    }
    // The working copy of the current document is removed from the work folder.
    if (!m_strWorkingCopy.isEmpty()) QFile::remove(m_strWorkingCopy);
}

QString CWBOffice::pageFolder(const QString& folder)
{
    // An empty folder selects the document's own folder under Send in the work folder. Trailing
    // slashes are trimmed, but a lone "/" is kept.
    QString f = folder.isEmpty() ? GetWorkFolder(m_strFileName) : folder;
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (f.size() > 1 && f.endsWith(QLatin1Char('/'))) f.chop(1);
    return f;
}

int CWBOffice::ConvertPage(int page, int flags, const QString& folder)
{
    // m_nPageCount is 0 while nothing is open, so every page is out of range then.
    if (page < 1 || page > m_nPageCount) return kOfficePageRange;
    m_nCurrentPage = page;
    const QString dir = pageFolder(folder);
    CreateFolders(dir);
    // Names look like "<folder>/<openTick>_<page>.", for example ".../12345_3." plus "jpg" for
    // slides or "gif" for other types. Each opening therefore writes its own set.
    const QString stem = QStringLiteral("%1/%2_%3.").arg(dir).arg(m_dwOpenTick).arg(page);
    const QString extension = m_nType == kDocPowerPoint ? QStringLiteral("jpg") : QStringLiteral("gif");
    const bool again = (flags & kConvertAgain) != 0;
    // With kConvertTryGif, an existing GIF wins even for slides. m_strAltImage then records the
    // JPEG or GIF this type would normally produce.
    if ((flags & kConvertTryGif) != 0 && !again && QFileInfo::exists(stem + QStringLiteral("gif"))) {
        m_strLastImage = stem + QStringLiteral("gif");
        m_strAltImage = stem + extension;
        return kOfficeReusedGif;
    }
    const QString image = stem + extension;
    m_strLastImage = image;
    // Without kConvertAgain, a picture already on disk is reused rather than rendered again.
    if (!again && QFileInfo::exists(image)) return kOfficeReused;

    switch (m_nType) {
        case kDocPowerPoint:
        case kDocWord:
        case kDocExcel:
        case kDocPdf:
            return convertOfficePage(page, image);
        case kDocText:
            return convertText(page, image);
        default:
            return kOfficeUnknown;
    }
}

QImage CWBOffice::sheetPicture(int page) const
{
    const QSizeF points = m_pPdf->PageSizePoints(page - 1);
    // The sheet is sized in screen pixels at the current DPI. At 96 DPI, 612 x 792 points gives
    // 816 x 1056.
    const int width = static_cast<int>(points.width() * m_dpiX / 72.0);
    const int height = static_cast<int>(points.height() * m_dpiY / 72.0);
    int tileW = kTileShort;
    int tileH = kTileLong;
    // When the width fits one long tile, tiles become wide (1200 x 800). In the example, cols =
    // (816 + 1200) / 1200 = 1 and rows = (1056 + 800) / 800 = 2.
    if (width <= kTileLong) std::swap(tileW, tileH);
    int cols = std::clamp((width + tileW) / tileW, 1, kMaxTiles);
    // Rows are capped at kMaxTiles / cols, so the sheet never has more than ten tiles.
    int rows = std::clamp((height + tileH) / tileH, 1, kMaxTiles / cols);
    if (cols == 1) tileW += kSingleTileExtra;
    // A single column or row gets 100 extra pixels. The example ends as 1300 x 1600.
    if (rows == 1) tileH += kSingleTileExtra;
    QImage sheet(cols * tileW, rows * tileH, QImage::Format_RGB32);
    if (sheet.isNull()) return {};
    sheet.fill(Qt::white);
    // The page is drawn at screen DPI onto a white sheet of the tiled size, clipped to that size.
    const QImage drawn = m_pPdf->RenderZoom(page - 1, m_dpiX / 72.0, sheet.size());
    if (drawn.isNull()) return {};
    QPainter painter(&sheet);
    painter.drawImage(0, 0, drawn);
    return sheet;
}

int CWBOffice::convertOfficePage(int page, const QString& image)
{
    if (!m_pPdf) return kOfficeNotOpen;
    switch (m_nType) {
        case kDocPowerPoint: {
            // Slide pixels are points / 0.75: a 720 x 540 point slide becomes 960 x 720. It is
            // saved as RGB32 JPEG at quality 90.
            const QSize size(static_cast<int>(m_nSlideWidth / kSlideScale),
                             static_cast<int>(m_nSlideHeight / kSlideScale));
            const QImage slide = m_pPdf->RenderSize(page - 1, size);
            if (slide.isNull() || !slide.convertToFormat(QImage::Format_RGB32).save(image, "JPG", kJpegQuality)) {
                return kOfficeNotOpen;
            }
            return kOfficeOk;
        }
        case kDocWord: {
            // Word pages render at screen DPI. The result goes onto a white canvas 30 pixels
            // larger in each direction, drawn 30 pixels in from the top-left.
            const QImage drawn = m_pPdf->RenderZoom(page - 1, m_dpiX / 72.0);
            if (drawn.isNull()) return kOfficeWordCopy;
            QImage framed(drawn.width() + kWordMargin, drawn.height() + kWordMargin, QImage::Format_RGB32);
            framed.fill(Qt::white);
            {
                QPainter painter(&framed);
                painter.drawImage(kWordMargin, kWordMargin, drawn);
            }
            return SavePictureGif(&framed, image) ? kOfficeOk : kOfficeWordCopy;
        }
        case kDocExcel: {
            const QImage sheet = sheetPicture(page);
            if (sheet.isNull()) return kOfficeNotOpen;
            return SavePictureGif(&sheet, image) ? kOfficeOk : kOfficeNotOpen;
        }
        default: {
            // Plain PDFs use the zoom percentage, so 150 renders at scale 1.5.
            const QImage drawn = m_pPdf->RenderZoom(page - 1, m_nPdfZoom / 100.0);
            if (drawn.isNull()) return kOfficePdfCopy;
            return SavePictureGif(&drawn, image) ? kOfficeOk : kOfficePdfCopy;
        }
    }
}

int CWBOffice::convertText(int page, const QString& image)
{
    if (!m_bTextOpen) return kOfficeNotOpen;
    const std::size_t index = std::size_t(page - 2);
    // Page 1 starts at byte 0, and page n starts at m_textPages[n - 2]. The page == 1 test comes
    // first, so the unsigned index of page 1 is never used, and an index past the table also falls
    // back to 0.
    const qsizetype start = page == 1 || index >= m_textPages.size() ? 0 : m_textPages[index];
    QStringList lines;
    qsizetype pos = start;
    while (pos < m_text.size() && lines.size() < kTextLinesPerPage) {
        qsizetype end = m_text.indexOf('\n', pos);
        if (end < 0) end = m_text.size();
        QByteArray bytes = m_text.mid(pos, end - pos);
        // CRLF files lose the carriage return before decoding.
        if (bytes.endsWith('\r')) bytes.chop(1);
        const std::string_view view(bytes.constData(), std::size_t(bytes.size()));
        const std::u16string text = m_bTextUtf8 ? Utf8ToUtf16(view) : wire::Cp936ToUtf16(view);
        lines.push_back(QString::fromStdU16String(text));
        pos = end + 1;
    }

    QFont font;
    font.setPixelSize(kTextFontPixels);
    const QFontMetrics metrics(font);
    constexpr int flags = Qt::TextWordWrap | Qt::TextExpandTabs;
    std::vector<QRect> boxes;
    QRect box(kTextLeft, kTextTop, kTextWidth - kTextLeft, kTextLineBox);
    for (const QString& line : lines) {
        // Each line is measured with word wrap inside the 790-pixel box and pinned to the box's
        // top-left. It is kept at least one font line tall, so empty lines still take space.
        QRect measured = metrics.boundingRect(box, flags, line);
        measured.setTop(box.top());
        measured.setLeft(box.left());
        if (measured.height() < metrics.height()) measured.setHeight(metrics.height());
        boxes.push_back(measured);
        // The next line's box starts kTextLineGap (5) pixels below the bottom of the previous
        // measured line.
        box = QRect(kTextLeft, measured.bottom() + 1 + kTextLineGap, kTextWidth - kTextLeft, kTextLineBox);
    }
    // The canvas ends 10 pixels below the last line. Without lines it is 10 + 10 = 20 pixels high.
    const int height = (boxes.empty() ? kTextTop : boxes.back().bottom() + 1) + kTextBottomMargin;
    QImage canvas(kTextWidth, height, QImage::Format_RGB32);
    if (canvas.isNull()) return kOfficePdfCopy;
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (std::size_t i = 0; i < boxes.size(); ++i) painter.drawText(boxes[i], flags, lines[qsizetype(i)]);
    }
    // The page is reduced to one bit per pixel with a fixed threshold before saving as GIF.
    const QImage mono = canvas.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    return SavePictureGif(&mono, image) ? kOfficeOk : kOfficePdfCopy;
}

QString CWBOffice::GetWorkFolder(const QString& name)
{
    QString folder = paths::WorkFolder(m_dwWorkTick);
    if (!name.isEmpty()) {
        const QString base = BaseName(name);
        folder += QStringLiteral("/Send");
        // Named folders sit under "Send" in the work folder, and only the base name is used. A
        // name that reduces to empty gives the Send folder itself.
        if (!base.isEmpty()) folder += QLatin1Char('/') + base;
    }
    // Successful folder creation marks the work folder as this instance's, which lets the
    // destructor delete it.
    if (CreateFolders(folder)) m_bOwnsWorkFolder = true;
    return WithSlash(folder);
}

bool CWBOffice::CreateFolders(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.isEmpty()) return false;
    return QDir().mkpath(p);
}

bool CWBOffice::DeleteFolder(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo info(p);
    // Empty paths, symbolic links and anything that is not a directory are refused, so the
    // recursive delete starts only at a real folder.
    if (p.isEmpty() || info.isSymLink() || !info.isDir()) return false;
    // QDir::removeRecursively removes links without following them.
    return QDir(p).removeRecursively();
}

int CWBOffice::SavePictureGif(const QImage* picture, const QString& path)
{
    m_strLastImage = path;
    // m_strLastImage records the path even when saving fails. A null picture saves the clipboard's
    // image instead.
    return picture ? SaveImageGif(*picture, path) : SaveClipboardGif(path);
}

}  // namespace slatix
