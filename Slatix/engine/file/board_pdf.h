#pragma once
// Lesson notes: every page of a board written as one PDF, one PDF page per board
// page at the board's size (1195 × 1280 points, so a board pixel is a point).
// Shapes, strokes and text stay vector paths; pictures are embedded as images.
// UI thread only, like the pages it reads.

#include <QColor>
#include <QString>
#include <vector>

namespace slatix {

class CEntityList;

enum class PdfExportStatus {
    kOk,
    kNoPages,      // nothing on the board to write; no file was touched
    kWriteFailed,  // the PDF could not be made or stored; an existing file is unchanged
};

struct PdfExportResult
{
    PdfExportStatus status = PdfExportStatus::kOk;
    int pages = 0;   // PDF pages written
    QString detail;  // what failed, for kWriteFailed
    bool Ok() const { return status == PdfExportStatus::kOk; }
};

// The pages that carry board content, in reading order: each page that starts a
// chain (by id), followed by the pages chained after it. Sketchpad and camera
// pages show something other than the board and are left out, as board files
// leave them out.
std::vector<int> BoardPageOrder(const CEntityList& list);

// Writes the pages of `order` to `path`, each on `background`, its entities
// bottom to top at 100 % whatever zoom the page is shown at. The file is
// replaced atomically: a failure leaves whatever was at `path` before.
PdfExportResult ExportBoardPdf(const CEntityList& list, const std::vector<int>& order, const QColor& background,
                               const QString& path, const QString& title);

}  // namespace slatix
