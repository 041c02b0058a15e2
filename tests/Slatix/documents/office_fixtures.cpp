/*
 * Builds the fixture documents the tests open. Three writers produce flat OpenDocument XML, and
 * WriteText saves it. Each XML text starts with the shared kHead prefix, which every writer must
 * complete with its MIME suffix. Each writer also embeds the shared red-box style. WritePdf paints
 * PDF pages directly. ConvertWithOffice runs soffice on a flat file to get the binary format
 * beside it, and PixelIs compares one pixel to a colour with a tolerance.
 */
#include "office_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <cstdlib>

namespace slatix::testing {

namespace {

// Ends inside the open office:mimetype value, so each caller appends e.g. presentation\"> to close
// the attribute and the root start tag before anything else.
constexpr char kHead[] =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.)";

// The style is named red: solid red fill, no outline, wrapped run-through in the foreground so
// text cannot cover it. Shapes refer to it by that name.
constexpr char kRedBoxStyle[] =
    R"(<style:style style:name="red" style:family="graphic"><style:graphic-properties draw:fill="solid"
 draw:fill-color="#ff0000" draw:stroke="none" style:wrap="run-through" style:run-through="foreground"/></style:style>)";

// Writes UTF-8 and replaces any existing file. Returns false if the file cannot be opened or no
// bytes were written, which includes empty text.
bool WriteText(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(text.toUtf8()) > 0;
}

}  // namespace

// The page layout has zero margins and a 10 x 7.5 in landscape page. There is one draw:page per
// slide, named s1, s2, ..., each holding a 2 in red square at (1 in, 1 in). With slides at 0 or
// below, no pages are written.
bool WriteFlatPresentation(const QString& path, int slides)
{
    QString doc = QString::fromLatin1(kHead) + QStringLiteral("presentation\">");
    doc += QStringLiteral("<office:styles>") + QString::fromLatin1(kRedBoxStyle) + QStringLiteral("</office:styles>");
    doc += QStringLiteral(
        R"(<office:automatic-styles><style:page-layout style:name="PM1"><style:page-layout-properties
 fo:margin-top="0cm" fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm" fo:page-width="10in"
 fo:page-height="7.5in" style:print-orientation="landscape"/></style:page-layout>
<style:style style:name="dp1" style:family="drawing-page"><style:drawing-page-properties draw:fill="none"/></style:style>
</office:automatic-styles><office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1"
 draw:style-name="dp1"/></office:master-styles><office:body><office:presentation>)");
    for (int i = 1; i <= slides; ++i) {
        doc += QStringLiteral(R"(<draw:page draw:name="s%1" draw:master-page-name="Default">)"
                              R"(<draw:rect draw:style-name="red" svg:x="1in" svg:y="1in" svg:width="2in")"
                              R"( svg:height="2in"/></draw:page>)")
                   .arg(i);
    }
    doc += QStringLiteral("</office:presentation></office:body></office:document>");
    return WriteText(path, doc);
}

// The Letter page has a 4 in top margin, so each box's band, 1 in to 3 in from the top, lies above
// where text starts.
bool WriteFlatTextDocument(const QString& path, int pages)
{
    QString doc = QString::fromLatin1(kHead) + QStringLiteral("text\">");
    doc += QStringLiteral("<office:styles>") + QString::fromLatin1(kRedBoxStyle) + QStringLiteral("</office:styles>");
    doc += QStringLiteral(
        R"(<office:automatic-styles><style:page-layout style:name="PM1"><style:page-layout-properties
 fo:page-width="8.5in" fo:page-height="11in" fo:margin-top="4in" fo:margin-bottom="1in" fo:margin-left="1in"
 fo:margin-right="1in"/></style:page-layout>
<style:style style:name="P1" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style>
</office:automatic-styles><office:master-styles><style:master-page style:name="Standard"
 style:page-layout-name="PM1"/></office:master-styles><office:body><office:text>)");
    // All page-anchored boxes come first. anchor-page-number 3 needs a third page, and that page
    // exists only because the paragraph loop below makes one paragraph per page.
    for (int i = 1; i <= pages; ++i) {
        doc += QStringLiteral(R"(<draw:rect draw:style-name="red" text:anchor-type="page" text:anchor-page-number="%1")"
                              R"( svg:x="1in" svg:y="1in" svg:width="2in" svg:height="2in"/>)")
                   .arg(i);
    }
    // The first paragraph has no style, so it opens page 1 without a break. Each later one uses
    // P1, whose break-before=page starts a new page, so pages=3 yields exactly three pages.
    for (int i = 1; i <= pages; ++i) {
        doc += QStringLiteral(R"(<text:p%1>Page %2</text:p>)")
                   .arg(i == 1 ? QString() : QStringLiteral(R"( text:style-name="P1")"))
                   .arg(i);
    }
    doc += QStringLiteral("</office:text></office:body></office:document>");
    return WriteText(path, doc);
}

// Writes one table per name in list order, HTML-escaping the name so quotes or ampersands cannot
// break the attribute. Each table has 3 x 3 float cells holding row*10+col, e.g. row 2 column 3
// holds 23. An empty list gives no tables.
bool WriteFlatSpreadsheet(const QString& path, const QStringList& sheets)
{
    QString doc = QString::fromLatin1(kHead) + QStringLiteral("spreadsheet\"><office:body><office:spreadsheet>");
    for (const QString& name : sheets) {
        doc += QStringLiteral(R"(<table:table table:name="%1">)").arg(name.toHtmlEscaped());
        for (int row = 1; row <= 3; ++row) {
            doc += QStringLiteral("<table:table-row>");
            for (int col = 1; col <= 3; ++col) {
                doc += QStringLiteral(R"(<table:table-cell office:value-type="float" office:value="%1">)"
                                      R"(<text:p>%1</text:p></table:table-cell>)")
                           .arg(row * 10 + col);
            }
            doc += QStringLiteral("</table:table-row>");
        }
        doc += QStringLiteral("</table:table>");
    }
    doc += QStringLiteral("</office:spreadsheet></office:body></office:document>");
    return WriteText(path, doc);
}

// At resolution 72, one unit is one point. The square at (72,72) of size 144 is therefore 1 in
// from the corner and 2 in wide on any page size. newPage is called only between pages. The result
// is whether the painter began and ended.
bool WritePdf(const QString& path, int pages, double widthPt, double heightPt)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(widthPt, heightPt), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    for (int i = 1; i <= pages; ++i) {
        if (i > 1) writer.newPage();
        painter.fillRect(QRectF(72, 72, 144, 144), Qt::red);
        painter.drawText(QPointF(72, 300), QStringLiteral("Page %1").arg(i));
    }
    return painter.end();
}

QString ConvertWithOffice(const QString& flatPath, const QString& extension, const QString& profileFolder)
{
    const QFileInfo flat(flatPath);
    // The output is expected at the same folder, complete base name and new extension, e.g.
    // /t/lesson.fodp with pptx gives /t/lesson.pptx. It is removed first so an old file cannot
    // pass for a fresh conversion.
    const QString out = flat.absoluteDir().filePath(flat.completeBaseName() + QLatin1Char('.') + extension);
    QFile::remove(out);
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    // The user installation is given as a file URL, so this LibreOffice run keeps its profile in
    // profileFolder.
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profileFolder).toString(),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"), extension, QStringLiteral("--outdir"),
                   flat.absolutePath(), flat.absoluteFilePath()});
    // Waits at most 300000 ms. On a timeout or a failed start, the result is empty. The exit code
    // is not read: success means a non-empty output file.
    if (!soffice.waitForFinished(300000)) return {};
    return QFileInfo(out).size() > 0 ? out : QString();
}

// Coordinates outside the image give false. Otherwise each channel must differ by less than 40,
// e.g. (230,20,10) matches red, but (200,0,0) does not because 255-200 is 55. Alpha is ignored.
bool PixelIs(const QImage& image, int x, int y, QColor colour)
{
    if (!image.valid(x, y)) return false;
    const QColor got = image.pixelColor(x, y);
    return std::abs(got.red() - colour.red()) < 40 && std::abs(got.green() - colour.green()) < 40 &&
           std::abs(got.blue() - colour.blue()) < 40;
}

}  // namespace slatix::testing
