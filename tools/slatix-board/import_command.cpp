/*
 * Opens a document as board pages without a display and writes the board file. ImportDocument
 * checks the input and makes a scratch folder for pictures. It builds an engine, an office object
 * and a console host, starts DocumentImport, and waits in an event loop for its finished signal.
 * Only then does it save through OpenOrSave.
 */
#include "import_command.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>

#include "Slatix/documents/document_import.h"
#include "Slatix/documents/wb_office.h"
#include "Slatix/engine/core/electronic_pen_core.h"

namespace slatix {

namespace {

// Messages go to stderr; there is no dialog to answer.
class ConsoleHost : public ImportHost
{
public:
    void Message(const QString& text) override { std::fprintf(stderr, "slatix-board: %s\n", qPrintable(text)); }
    // An empty answer stands for no file chosen.
    QString ChooseFile(const QString& /*filter*/, const QString& /*folder*/) override { return {}; }
    void Progress(int done, int total) override
    {
        if (total > 0) std::fprintf(stderr, "slatix-board: page %d of %d\n", done, total);
    }
};

}  // namespace

int ImportDocument(const QString& document, const QString& output)
{
    if (!QFileInfo(document).isFile()) {
        std::fprintf(stderr, "slatix-board: cannot read %s\n", qPrintable(document));
        return 1;
    }
    // Pictures received or made here never outlive the run.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "slatix-board: cannot make a scratch folder\n");
        return 1;
    }
    // This is set before the engine exists, so received pictures land in the scratch folder. That
    // folder is removed when scratch goes out of scope on return.
    qputenv("SLATIX_RECV_DIR", QFile::encodeName(scratch.path()));

    CElectronicPenCore core;
    core.InitCanvas(kCanvasWidth, kCanvasHeight, 0, 100);
    CWBOffice office;
    ConsoleHost host;
    DocumentImport import(core, office, host);
    std::optional<bool> ok;
    QEventLoop loop;
    QObject::connect(&import, &DocumentImport::finished, &loop, [&](bool r) {
        ok = r;
        loop.quit();
    });
    import.Import(document);
    // Import may emit finished before it returns. Running the loop then would wait forever,
    // because nothing would quit it.
    if (!ok) loop.exec();
    // A failed import and a document page id of 0 are both treated as no pages.
    if (!ok.value_or(false) || import.DocumentPageId() == 0) {
        std::fprintf(stderr, "slatix-board: %s gave no pages\n", qPrintable(document));
        return 1;
    }
    if (!core.OpenOrSave(output, false, false, false, false)) {
        std::fprintf(stderr, "slatix-board: cannot write %s\n", qPrintable(output));
        return 1;
    }
    // The count printed as pages is the size of the import's picture list.
    std::fprintf(stdout, "%s: %d pages\n", qPrintable(output), int(import.Pictures().size()));
    return 0;
}

}  // namespace slatix
