#pragma once
// Presentations for the slide-show tests: PDF slides of 720 × 540 points, each
// one colour all over with a white box at its centre and, when given, a title
// in the top band, and a PDF without pages.

#include <QColor>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <vector>

namespace slatix::testing {

inline bool WriteSlidesPdf(const QString& path, const std::vector<QColor>& slides,
                           const std::vector<QString>& titles = {})
{
    QPdfWriter pdf(path);
    pdf.setResolution(72);
    pdf.setPageSize(QPageSize(QSizeF(720, 540), QPageSize::Point));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&pdf);
    for (std::size_t i = 0; i < slides.size(); ++i) {
        if (i > 0) pdf.newPage();
        p.fillRect(QRect(0, 0, 720, 540), slides[i]);
        p.fillRect(QRect(310, 220, 100, 100), Qt::white);
        if (i < titles.size()) {
            QFont font(QStringLiteral("Noto Sans CJK SC"));
            font.setPixelSize(44);
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(QRect(0, 30, 720, 110), Qt::AlignCenter, titles[i]);
        }
    }
    return p.end();
}

inline bool WriteEmptyPdf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(
        "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
        "trailer << /Root 1 0 R >>\n%%EOF\n");
    return true;
}

}  // namespace slatix::testing
