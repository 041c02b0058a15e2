// slatix-board: whiteboard files for users and scripts, no display needed.
//
//   slatix-board info FILE.ep                      pages and entities as JSON
//   slatix-board render FILE.ep [--page N] [--zoom P] -o OUT.png
//   slatix-board gif IN.png -o OUT.gif             the whiteboard's GIF writer
//   slatix-board pdf FILE.ep -o OUT.pdf            every page as lesson notes
//   slatix-board fetch HOST:PORT ROOM -o FILE.ep   a room's board, as a late joiner gets it
//   slatix-board import DOC -o OUT.ep              a document as board pages
//
// Exit status: 0 done (info also on a damaged file, with "complete": false),
// 1 the input could not be used or the output not written (fetch: the board
// or a picture did not arrive), 2 wrong usage.

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonDocument>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <optional>

#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/file/board_file.h"
#include "Slatix/engine/file/board_pdf.h"
#include "Slatix/engine/model/board_format.h"
#include "board_json.h"
#include "exit_status.h"
#include "fetch.h"
#include "import_command.h"
#include "lib/archive/atomic_file.h"
#include "lib/gif/clip_to_gif.h"
#include "lib/png/png_writer.h"
#include "platform/gdi/image_view.h"

namespace slatix {
namespace {

constexpr char kUsageText[] =
    "usage:\n"
    "  slatix-board info FILE.ep\n"
    "  slatix-board render FILE.ep [--page ID] [--zoom PERCENT] -o OUT.png\n"
    "  slatix-board gif IN.png -o OUT.gif\n"
    "  slatix-board pdf FILE.ep -o OUT.pdf\n"
    "  slatix-board fetch HOST:PORT ROOM -o FILE.ep [--name NAME] [--timeout SECONDS]\n"
    "  slatix-board import DOCUMENT -o OUT.ep\n";

int fail(const QString& message)
{
    std::fprintf(stderr, "slatix-board: %s\n", qPrintable(message));
    return kFailed;
}

int usage(const char* problem)
{
    std::fprintf(stderr, "slatix-board: %s\n%s", problem, kUsageText);
    return kUsage;
}

struct Options
{
    QString command;
    QString input;
    QString output;
    std::optional<int> page;
    int zoom = 100;
};

std::optional<int> toInt(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Null and a message on stderr when the arguments do not fit the command.
std::optional<Options> parse(const QStringList& args, int* status)
{
    *status = kUsage;
    if (args.size() < 2) {
        usage("a command and a file are needed");
        return std::nullopt;
    }
    Options o;
    o.command = args[0];
    o.input = args[1];
    for (qsizetype i = 2; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if ((a == "-o" || a == "--output") && hasValue) {
            o.output = args[++i];
        } else if (a == "--page" && hasValue && o.command == "render") {
            o.page = toInt(args[++i]);
            if (!o.page) {
                usage("--page takes a page id");
                return std::nullopt;
            }
        } else if (a == "--zoom" && hasValue && o.command == "render") {
            const auto zoom = toInt(args[++i]);
            if (!zoom || *zoom < 10 || *zoom > 400) {
                usage("--zoom takes a percentage from 10 to 400");
                return std::nullopt;
            }
            o.zoom = *zoom;
        } else {
            usage(qPrintable(QStringLiteral("unexpected argument \"%1\"").arg(a)));
            return std::nullopt;
        }
    }
    if (o.command != "info" && o.command != "render" && o.command != "gif" && o.command != "pdf" &&
        o.command != "import") {
        usage("the command is info, render, gif, pdf or import, or fetch for a room's board");
        return std::nullopt;
    }
    if (o.command != "info" && o.output.isEmpty()) {
        usage("-o OUT is needed");
        return std::nullopt;
    }
    *status = kOk;
    return o;
}

// A board read from a file into an engine without a window. Pictures embedded in
// the file land in a scratch folder that goes when the board does.
class LoadedBoard
{
public:
    std::optional<QString> Load(const QString& path)
    {
        const auto bytes = ReadWholeFile(QFile::encodeName(path).toStdString(), board_format::kMaxFileBytes);
        if (!bytes) return QStringLiteral("cannot read %1").arg(path);
        if (!IsBoardData(*bytes)) return QStringLiteral("%1 is not a whiteboard file").arg(path);
        if (!m_pictures.isValid()) return QStringLiteral("cannot make a scratch folder");
        qputenv("SLATIX_RECV_DIR", QFile::encodeName(m_pictures.path()));
        core.SetUiOn(false);
        core.InitCanvas(kCanvasWidth, kCanvasHeight, 0, 100);
        Archive ar = Archive::ForLoading(*bytes);
        read = BoardSerialize(core, ar, false, false);
        if (!read.complete) {
            std::fprintf(stderr, "slatix-board: %s is damaged; showing what was read before the damage\n",
                         qPrintable(path));
        }
        return std::nullopt;
    }

    CElectronicPenCore core;
    BoardReadResult read;

private:
    QTemporaryDir m_pictures;
};

int info(const Options& o)
{
    LoadedBoard board;
    if (const auto problem = board.Load(o.input)) return fail(*problem);
    const QByteArray json = QJsonDocument(BoardToJson(board.core, board.read)).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, std::size_t(json.size()), stdout);
    return kOk;
}

int render(const Options& o)
{
    LoadedBoard board;
    if (const auto problem = board.Load(o.input)) return fail(*problem);
    CElectronicPenCore& core = board.core;
    const int page = o.page.value_or(core.CurrentPageId());
    if (!core.Entities().GetPage(page)) {
        QStringList ids;
        for (const auto& [id, record] : core.Entities().Pages()) ids << QString::number(id);
        return fail(QStringLiteral("no page %1 (pages: %2)").arg(page).arg(ids.join(QStringLiteral(", "))));
    }
    // The canvas and every entity of the page at the zoom asked for; pictures larger
    // than that canvas fit it as they would on the board.
    core.InitCanvas(kCanvasWidth * o.zoom / 100, kCanvasHeight * o.zoom / 100, 0);
    core.Entities().ScalePage(page, o.zoom);
    // The page lies on its opaque background, so no pixel is ever see-through: an
    // image without alpha is the same pixels and goes to the file as it is.
    QImage image(core.CanvasWidth(), core.CanvasHeight(), QImage::Format_RGB32);
    const COLORREF bg = core.BackgroundColor();
    image.fill(QColor(GetRValue(bg), GetGValue(bg), GetBValue(bg)));
    // Painted on workers of Qt's own pool, one horizontal band of the page per
    // core: the raster engine then blends every shape's spans on the thread that
    // rasterized it. From the program's thread it hands large span lists to the
    // pool's workers and waits for them, which for thousands of small shapes costs
    // more CPU in wake-ups than it saves.
    core.Entities().DrawPageOnceInBands(page, image, QThread::idealThreadCount());

    const QString suffix = QFileInfo(o.output).suffix().toLower();
    if (suffix.isEmpty() || suffix == QLatin1String("png")) {
        const BitmapView view = ViewOfImage(image);
        // Deflated in as many parts at once as there are cores, as the page was drawn.
        PngOptions options;
        options.parts = QThread::idealThreadCount();
        const std::string problem = WritePngFile(QFile::encodeName(o.output).toStdString(), view, options);
        if (!problem.empty())
            return fail(QStringLiteral("cannot write %1: %2").arg(o.output, QString::fromStdString(problem)));
        return kOk;
    }
    QImageWriter writer(o.output);
    if (!writer.write(image)) return fail(QStringLiteral("cannot write %1: %2").arg(o.output, writer.errorString()));
    return kOk;
}

int gif(const Options& o)
{
    QImageReader reader(o.input);
    QImage picture = reader.read();
    if (picture.isNull()) return fail(QStringLiteral("cannot read %1: %2").arg(o.input, reader.errorString()));
    if (picture.hasAlphaChannel()) {
        // GIF87a has no transparency: what is see-through lies on white.
        QImage flat(picture.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, picture);
        picture = flat;
    } else {
        picture = picture.convertToFormat(QImage::Format_RGB32);
    }
    const BitmapView view = ViewOfImage(picture);
    const GifResult result = WriteBitmapGif(view, QFile::encodeName(o.output).toStdString());
    if (!result.Ok())
        return fail(QStringLiteral("cannot write %1: %2").arg(o.output, QString::fromStdString(result.detail)));
    return kOk;
}

int pdf(const Options& o)
{
    LoadedBoard board;
    if (const auto problem = board.Load(o.input)) return fail(*problem);
    const CElectronicPenCore& core = board.core;
    const COLORREF bg = core.BackgroundColor();
    const QColor background =
        core.BackgroundTransparent() ? QColor(Qt::white) : QColor(GetRValue(bg), GetGValue(bg), GetBValue(bg));
    const PdfExportResult result = ExportBoardPdf(core.Entities(), BoardPageOrder(core.Entities()), background,
                                                  o.output, QFileInfo(o.input).completeBaseName());
    switch (result.status) {
        case PdfExportStatus::kOk:
            return kOk;
        case PdfExportStatus::kNoPages:
            return fail(QStringLiteral("%1 has no pages to write; %2 was not written").arg(o.input, o.output));
        case PdfExportStatus::kWriteFailed:
            break;
    }
    return fail(QStringLiteral("cannot write %1: %2").arg(o.output, result.detail));
}

}  // namespace
}  // namespace slatix

int main(int argc, char** argv)
{
    // Scripts read stderr for our own messages; Qt's chatter (runtime folders,
    // decoder warnings about damaged pictures) only with SLATIX_TRACE set.
    if (qEnvironmentVariableIsEmpty("SLATIX_TRACE")) {
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
        });
    }
    // Headless: fonts and pictures need a GUI application, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = QGuiApplication::arguments();
    args.removeFirst();
    if (args.isEmpty() || args[0] == "-h" || args[0] == "--help") {
        std::fputs(slatix::kUsageText, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? slatix::kUsage : slatix::kOk;
    }
    if (args[0] == "fetch") return slatix::FetchBoard(args);
    int status = slatix::kOk;
    const auto options = slatix::parse(args, &status);
    if (!options) return status;
    if (options->command == "info") return slatix::info(*options);
    if (options->command == "render") return slatix::render(*options);
    if (options->command == "pdf") return slatix::pdf(*options);
    if (options->command == "import") return slatix::ImportDocument(options->input, options->output);
    return slatix::gif(*options);
}
