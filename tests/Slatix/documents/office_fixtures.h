#pragma once
// Documents the document tests make for themselves: flat OpenDocument files
// written as text, turned into .pptx/.docx/.xlsx by LibreOffice when a test
// needs the Microsoft format, and PDFs drawn with QPdfWriter. Every page carries
// a red box 1 inch from the top-left corner, 2 inches wide and high, so a
// picture made from it can be checked pixel by pixel.

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

namespace slatix::testing {

// Slides of 10 x 7.5 inches (720 x 540 points).
bool WriteFlatPresentation(const QString& path, int slides);
// Letter-sized pages, each starting with a page break and a line of text.
bool WriteFlatTextDocument(const QString& path, int pages);
// One table per entry, named after it, each with a few filled cells.
bool WriteFlatSpreadsheet(const QString& path, const QStringList& sheets);
// Pages of the given size in points, each with the red box and its number.
bool WritePdf(const QString& path, int pages, double widthPt = 612, double heightPt = 792);

// Converts with soffice to the given extension (pptx, docx, xlsx) in the same
// folder; the new file's path, or empty when LibreOffice failed.
QString ConvertWithOffice(const QString& flatPath, const QString& extension, const QString& profileFolder);

// True when the picture is close to the colour there.
bool PixelIs(const QImage& image, int x, int y, QColor colour);

}  // namespace slatix::testing
