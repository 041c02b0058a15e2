/*
 * Tests OfficeConverter and PdfPages. The converter runs soffice, or a script chosen with
 * SetProgram, either synchronously through Convert or in the background through Start, which
 * reports through the finished signal. PdfPages opens the PDF that was written and renders a page
 * by zoom or to a target size. The scripts FakeProgram writes record their arguments or imitate
 * output, failures and hangs, so each ConvertStatus can be reached; the first test runs the real
 * program. RunAsync also checks that a second Start is refused while a conversion is running.
 */
#include "Slatix/documents/office_convert.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <optional>

#include "office_fixtures.h"

namespace slatix {
namespace {

using testing::PixelIs;

class OfficeConvertTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_tmp.isValid()); }
    QString Path(const QString& name) const { return m_tmp.filePath(name); }

    // A stand-in for soffice: a shell script with this body.
    QString FakeProgram(const QString& body) const
    {
        // Every call writes to the same path and truncates it, so a later call replaces the
        // earlier script.
        const QString path = Path(QStringLiteral("fake-soffice"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n" + body.toUtf8() + "\n");
        file.close();
        // The owner-execute bit lets the converter run the script through its #!/bin/sh line.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // When runs is false, the check that a second Start is refused is skipped; the missing-program
    // case passes false.
    static std::optional<ConvertResult> RunAsync(OfficeConverter& converter, const QString& source,
                                                 const QString& outFolder, bool runs = true)
    {
        std::optional<ConvertResult> got;
        QEventLoop loop;
        QObject::connect(&converter, &OfficeConverter::finished, &loop, [&](const ConvertResult& r) {
            got = r;
            loop.quit();
        });
        EXPECT_TRUE(converter.Start(source, outFolder));
        if (runs) {
            EXPECT_FALSE(converter.Start(source, outFolder)) << "a second conversion while one runs";
        }
        // A guard of 60 seconds. If finished never arrives, the result stays empty, and callers
        // assert on that.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        return got;
    }

    QTemporaryDir m_tmp;
};

TEST_F(OfficeConvertTest, PresentationBecomesAPdfOfItsSlidesRenderedAtSlideScale)
{
    const QString flat = Path(QStringLiteral("three.fodp"));
    ASSERT_TRUE(testing::WriteFlatPresentation(flat, 3));
    OfficeConverter converter(Path(QStringLiteral("profile")));
    const ConvertResult result = converter.Convert(flat, Path(QStringLiteral("out")));
    ASSERT_EQ(result.status, ConvertStatus::Ok) << result.detail.toStdString();
    EXPECT_EQ(result.pdfPath, Path(QStringLiteral("out/three.pdf")));

    PdfPages pdf;
    ASSERT_TRUE(pdf.Open(result.pdfPath));
    ASSERT_EQ(pdf.PageCount(), 3);
    EXPECT_EQ(pdf.PageSizePoints(2), QSizeF(720, 540));
    // Index 3 is one past the last slide, so it gives an empty size and a null image.
    EXPECT_TRUE(pdf.PageSizePoints(3).isEmpty());
    EXPECT_TRUE(pdf.RenderZoom(3, 1.0).isNull());

    // A slide at 1/0.75 zoom: the 1-inch box starts at 96 pixels and ends at 288.
    const QImage slide = pdf.RenderZoom(0, 1 / 0.75);
    ASSERT_EQ(slide.size(), QSize(960, 720));
    for (const auto& [x, y] : {std::pair{100, 100}, {192, 192}, {284, 284}}) EXPECT_TRUE(PixelIs(slide, x, y, Qt::red));
    for (const auto& [x, y] : {std::pair{90, 90}, {292, 150}, {500, 500}})
        EXPECT_TRUE(PixelIs(slide, x, y, Qt::white)) << x << "," << y;

    // 480 x 360 is half of 960 x 720, so the box spans 48 to 144: 96 falls inside it and 44 before
    // it.
    const QImage half = pdf.RenderSize(2, QSize(480, 360));
    ASSERT_EQ(half.size(), QSize(480, 360));
    EXPECT_TRUE(PixelIs(half, 96, 96, Qt::red));
    EXPECT_TRUE(PixelIs(half, 44, 44, Qt::white));
}

TEST_F(OfficeConvertTest, ArgumentsAndTheWrittenPdfOfAnAsynchronousRun)
{
    const QString pdf = Path(QStringLiteral("made.pdf"));
    ASSERT_TRUE(testing::WritePdf(pdf, 2));
    // Answers like soffice: the PDF named after the source, in --outdir.
    const QString program =
        FakeProgram(QStringLiteral(R"(printf '%s\n' "$@" > ")") + Path(QStringLiteral("args")) + QStringLiteral(R"("
out=""; prev=""; for a in "$@"; do [ "$prev" = "--outdir" ] && out="$a"; prev="$a"; last="$a"; done
base=$(basename "$last"); cp ")") +
                    pdf + QStringLiteral(R"(" "$out/${base%.*}.pdf")"));
    // The spaces in the source and profile names test that paths are passed whole and that the
    // profile URL is encoded.
    const QString source = Path(QStringLiteral("lesson one.docx"));
    QFile(source).open(QIODevice::WriteOnly);

    OfficeConverter converter(Path(QStringLiteral("my profile")));
    converter.SetProgram(program);
    const auto result = RunAsync(converter, source, Path(QStringLiteral("out")));
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->status, ConvertStatus::Ok);
    EXPECT_EQ(result->pdfPath, Path(QStringLiteral("out/lesson one.pdf")));
    PdfPages pages;
    EXPECT_TRUE(pages.Open(result->pdfPath));
    EXPECT_EQ(pages.PageCount(), 2);

    QFile args(Path(QStringLiteral("args")));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QStringList got = QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The profile is the first argument, given as a file URL with the space written as %20.
    EXPECT_EQ(got.value(0), QStringLiteral("-env:UserInstallation=file://") + Path(QStringLiteral("my%20profile")));
    EXPECT_TRUE(got.contains(QStringLiteral("--headless")));
    EXPECT_EQ(got.value(got.indexOf(QStringLiteral("--convert-to")) + 1), QStringLiteral("pdf"));
    EXPECT_EQ(got.value(got.size() - 1), source);

    // Sheets ask Calc for one page per worksheet.
    converter.Convert(source, Path(QStringLiteral("out")), PdfLayout::SheetPerPage);
    args.close();
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(args.readAll()).contains(QStringLiteral(R"("SinglePageSheets")")));
}

TEST_F(OfficeConvertTest, FailuresAreReportedAndNeverPassAnOldPdfAsNew)
{
    const QString source = Path(QStringLiteral("sheet.xlsx"));
    QFile(source).open(QIODevice::WriteOnly);
    const QString out = Path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    // A stale sheet.pdf is put in place first, so a failed run cannot pass it off as its own
    // output.
    ASSERT_TRUE(testing::WritePdf(out + QStringLiteral("/sheet.pdf"), 1));

    OfficeConverter converter(Path(QStringLiteral("profile")));
    // The script exits with 0 but prints an error line; the converter still reports a failure and
    // keeps that line as the detail.
    converter.SetProgram(FakeProgram(QStringLiteral("echo 'Error: source file could not be loaded'; exit 0")));
    ConvertResult result = converter.Convert(source, out);
    EXPECT_EQ(result.status, ConvertStatus::Failed);
    EXPECT_EQ(result.detail, QStringLiteral("Error: source file could not be loaded"));
    EXPECT_TRUE(result.pdfPath.isEmpty());
    EXPECT_FALSE(QFile::exists(out + QStringLiteral("/sheet.pdf")));

    converter.SetProgram(Path(QStringLiteral("no-such-program")));
    EXPECT_EQ(converter.Convert(source, out).status, ConvertStatus::MissingProgram);
    const auto async = RunAsync(converter, source, out, false);
    ASSERT_TRUE(async.has_value());
    EXPECT_EQ(async->status, ConvertStatus::MissingProgram);

    // Without soffice on the PATH the default program is missing, not some other file.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", m_tmp.path().toLocal8Bit());
    // An empty program means soffice is looked up on PATH. The temporary folder holds fake-soffice
    // but no file named soffice, so the lookup finds nothing.
    converter.SetProgram(QString());
    EXPECT_TRUE(OfficeConverter::FindProgram().isEmpty());
    EXPECT_EQ(converter.Convert(source, out).status, ConvertStatus::MissingProgram);
    qputenv("PATH", path);
}

TEST_F(OfficeConvertTest, TimeOutStopsTheConverterAndEverythingItStarted)
{
    const QString pidFile = Path(QStringLiteral("child.pid"));
    OfficeConverter converter(Path(QStringLiteral("profile")));
    // The script starts sleep in the background, writes its pid and waits, so the converter's
    // child has a child of its own.
    converter.SetProgram(FakeProgram(QStringLiteral("sleep 60 & echo $! > '") + pidFile + QStringLiteral("'; wait")));
    converter.SetTimeoutMs(500);
    const QString source = Path(QStringLiteral("slow.pptx"));
    QFile(source).open(QIODevice::WriteOnly);

    for (const bool async : {false, true}) {
        const auto result = async ? RunAsync(converter, source, Path(QStringLiteral("out")))
                                  : std::optional(converter.Convert(source, Path(QStringLiteral("out"))));
        ASSERT_TRUE(result.has_value()) << async;
        EXPECT_EQ(result->status, ConvertStatus::TimedOut) << async;
        EXPECT_FALSE(converter.IsBusy());
        QFile file(pidFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const pid_t child = file.readAll().trimmed().toInt();
        ASSERT_GT(child, 0);
        // The grandchild is killed too: gone, or a zombie waiting for its reaper.
        bool dead = false;
        // The loop polls at most 200 times, 25 ms apart, so about 5 seconds. A missing /proc
        // entry, or state Z after the name in parentheses, counts as dead.
        for (int i = 0; i < 200 && !dead; ++i) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
            dead = !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
            if (!dead) QThread::msleep(25);
        }
        EXPECT_TRUE(dead) << async;
        QFile::remove(pidFile);
    }
}

TEST_F(OfficeConvertTest, DamagedOrMissingPdfsDoNotOpen)
{
    QByteArray valid;
    {
        ASSERT_TRUE(testing::WritePdf(Path(QStringLiteral("good.pdf")), 1));
        QFile good(Path(QStringLiteral("good.pdf")));
        ASSERT_TRUE(good.open(QIODevice::ReadOnly));
        valid = good.readAll();
    }
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty.pdf", QByteArray()},
        {"text.pdf", QByteArray("just some words, not a document\n")},
        {"header.pdf", QByteArray("%PDF-1.4\n%%EOF\n")},
        {"half.pdf", valid.left(valid.size() / 4)},
    };
    PdfPages pdf;
    for (const auto& c : cases) {
        QFile file(Path(QString::fromLatin1(c.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        EXPECT_FALSE(pdf.Open(file.fileName())) << c.name;
        EXPECT_EQ(pdf.PageCount(), 0) << c.name;
        EXPECT_TRUE(pdf.RenderZoom(0, 1.3).isNull()) << c.name;
    }
    EXPECT_FALSE(pdf.Open(Path(QStringLiteral("missing.pdf"))));
    // The same object opens a good file after the failed attempts.
    ASSERT_TRUE(pdf.Open(Path(QStringLiteral("good.pdf"))));
    const QImage page = pdf.RenderZoom(0, 1.3);
    EXPECT_EQ(page.size(), QSize(795, 1029));  // 612 x 792 points at 130 %, truncated
    EXPECT_TRUE(PixelIs(page, 100, 100, Qt::red));
    EXPECT_TRUE(PixelIs(page, 90, 90, Qt::white));
}

}  // namespace
}  // namespace slatix
