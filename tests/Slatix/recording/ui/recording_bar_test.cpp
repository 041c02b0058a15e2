// The two recording bars as they are drawn: the dark bar behind the green clock.

#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <memory>

#include "Slatix/recording/ui/ppt_control_dlg.h"
#include "Slatix/recording/ui/screen_record_dlg.h"

namespace slatix {
namespace {

// Pairs a trace label with a factory so one loop draws and checks both bars.
struct BarCase
{
    const char* name;
    std::function<std::unique_ptr<CRecordingBar>(RecordingContext&)> make;
};

const BarCase kBars[] = {
    {"region",
     [](RecordingContext& ctx) {
         return std::make_unique<CScreenRecordControlDlg>(ctx, CScreenRecordControlDlg::Owner{});
     }},
    {"slide show",
     [](RecordingContext& ctx) { return std::make_unique<CPptControlDlg>(ctx, CPptControlDlg::Owner{}); }},
};

TEST(RecordingBarTest, BarsAreDrawnDarkWithAGreenClock)
{
    for (const BarCase& c : kBars) {
        SCOPED_TRACE(c.name);
        RecordingContext ctx;
        // ctx is declared before bar, so the bar is destroyed first and never outlives its
        // context.
        std::unique_ptr<CRecordingBar> bar = c.make(ctx);
        bar->show();
        const QImage image = bar->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // The margin left of the record button shows the bar's own background.
        EXPECT_EQ(image.pixel(2, image.height() / 2), qRgb(40, 40, 40));
        // Near the top-right corner too, the grab must show the background grey.
        EXPECT_EQ(image.pixel(image.width() - 3, 1), qRgb(40, 40, 40));

        // The clock is looked up by object name, the decimal text of kTimeId.
        QWidget* clock = bar->findChild<QWidget*>(QString::number(CRecordingBar::kTimeId));
        ASSERT_NE(clock, nullptr);
        const QImage digits = image.copy(clock->geometry());
        bool green = false;
        for (int y = 0; y < digits.height() && !green; ++y) {
            for (int x = 0; x < digits.width() && !green; ++x) {
                const QColor p = digits.pixelColor(x, y);
                // A pixel is green when green exceeds 200 while red and blue stay under 80: (0,
                // 255, 0) passes, the (40, 40, 40) background does not, and both loops stop at the
                // first match.
                green = p.green() > 200 && p.red() < 80 && p.blue() < 80;
            }
        }
        EXPECT_TRUE(green) << "no green digit in the clock";
    }
}

}  // namespace
}  // namespace slatix
