/*
 * Exports board pages to a PDF, one PDF page per board page at the canvas size in points.
 * BoardPageOrder walks the page chains from their roots to give a reading order. ExportBoardPdf
 * draws each listed page through a QPdfWriter into memory, then stores the bytes with
 * WriteFileAtomically. Each entity is drawn with its own zoom scale undone. While it draws, its
 * owner is swapped for ScaledCanvasOwner, so canvas-size lookups match that scale.
 */
#include "Slatix/engine/file/board_pdf.h"

#include <QBuffer>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <set>

#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/model/entity_list.h"
#include "lib/archive/atomic_file.h"

namespace slatix {

namespace {

// One board pixel is one PDF point: pdftoppm at 72 dpi gives the board's pixels back.
constexpr int kPointsPerInch = 72;

// Pictures larger than the canvas are fitted to it (the owner's canvas at the
// page's zoom). A page drawn here at 100 % must fit them to the canvas its
// entities were scaled for, not to whatever page the board shows now.
class ScaledCanvasOwner final : public IEntityOwner
{
public:
    // Forwards every call to the real owner except CanvasSize, which is the canvas times scale /
    // 100 with integer division. Scale 150 gives 1.5 times the canvas.
    ScaledCanvasOwner(IEntityOwner& inner, int scale) : m_inner(inner), m_scale(scale) {}
    const CAttributeTable& Attributes() const override { return m_inner.Attributes(); }
    CBoardLink& Link() override { return m_inner.Link(); }
    InkOverlay* Overlay() override { return m_inner.Overlay(); }
    POINT PageScroll(int pageId) const override { return m_inner.PageScroll(pageId); }
    QSize CanvasSize() const override { return {kCanvasWidth * m_scale / 100, kCanvasHeight * m_scale / 100}; }

private:
    IEntityOwner& m_inner;
    int m_scale;
};

void DrawPageAt100(const PageRecord& page, QPainter& painter)
{
    for (const auto& entity : page.entities) {
        // A scale of 0 or below is taken as 100.
        const int scale = entity->m_nScale > 0 ? entity->m_nScale : 100;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        // An entity made at 200 % is drawn with the painter scaled by 0.5.
        if (scale != 100) painter.scale(100.0 / scale, 100.0 / scale);
        IEntityOwner* owner = entity->m_pOwner;
        if (owner) {
            ScaledCanvasOwner scaled(*owner, scale);
            // The stack-held wrapper stands in only for this Draw, and the real owner is put back
            // right after.
            entity->m_pOwner = &scaled;
            entity->Draw(painter, kDrawNormal);
            entity->m_pOwner = owner;
        } else {
            entity->Draw(painter, kDrawNormal);
        }
        painter.restore();
    }
}

}  // namespace

std::vector<int> BoardPageOrder(const CEntityList& list)
{
    std::vector<int> order;
    std::set<int> placed;
    // Each page is marked placed before its nextPageId is followed. The walk stops at an id of 0
    // or below, a missing page, or a page already placed.
    auto addChain = [&](int start) {
        for (int id = start; id > 0;) {
            const PageRecord* page = list.GetPage(id);
            // A damaged board may chain pages in a loop or to pages that are gone.
            if (!page || !placed.insert(id).second) break;
            // Sketchpad and camera pages are still placed and followed, so a chain continues past
            // them.
            if (page->mode != kPageSketchpad && page->mode != kPageCamera) order.push_back(id);
            id = page->nextPageId;
        }
    };
    for (const auto& [id, page] : list.Pages()) {
        // Roots are taken in the order Pages() yields them.
        if (list.ChainRoot(id) == id) addChain(id);
    }
    // Pages only a loop reaches: none is lost.
    for (const auto& [id, page] : list.Pages()) {
        if (!placed.count(id)) addChain(id);
    }
    return order;
}

PdfExportResult ExportBoardPdf(const CEntityList& list, const std::vector<int>& order, const QColor& background,
                               const QString& path, const QString& title)
{
    PdfExportResult result;
    std::vector<const PageRecord*> pages;
    for (const int id : order) {
        // Ids with no page are skipped without error.
        if (const PageRecord* page = list.GetPage(id)) pages.push_back(page);
    }
    if (pages.empty()) {
        result.status = PdfExportStatus::kNoPages;
        return result;
    }

    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 dpi one device unit is one point, so the canvas rectangle maps onto the page one
        // to one.
        writer.setResolution(kPointsPerInch);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Slatix"));
        const QPageSize size(QSize(kCanvasWidth, kCanvasHeight), QPageSize::Point, {}, QPageSize::ExactMatch);
        writer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        QPainter painter;
        if (!painter.begin(&writer)) {
            result.status = PdfExportStatus::kWriteFailed;
            result.detail = QStringLiteral("the PDF writer did not start");
            return result;
        }
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // The first page comes with the writer, and every later page needs newPage.
            if (i > 0 && !writer.newPage()) {
                painter.end();
                result.status = PdfExportStatus::kWriteFailed;
                result.detail = QStringLiteral("the PDF writer refused a new page");
                return result;
            }
            // The background is painted on every page before its entities.
            painter.fillRect(QRect(0, 0, kCanvasWidth, kCanvasHeight), background);
            DrawPageAt100(*pages[i], painter);
        }
        painter.end();
    }
    // WriteFileAtomically returns an empty string on success and a message otherwise.
    const std::string failure =
        WriteFileAtomically(QFile::encodeName(path).toStdString(),
                            std::span(reinterpret_cast<const std::uint8_t*>(pdf.constData()), std::size_t(pdf.size())));
    if (!failure.empty()) {
        result.status = PdfExportStatus::kWriteFailed;
        result.detail = QString::fromStdString(failure);
        return result;
    }
    // The page count is only set once the file is stored.
    result.pages = int(pages.size());
    return result;
}

}  // namespace slatix
