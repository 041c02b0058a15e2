/*
 * Shows the real Qt dialogs behind the Prompter interface and turns their results back into button
 * IDs, paths, colours, fonts or a print decision. MessageBox builds its buttons from the same list
 * MessageBoxButtons gives the scripted prompter. It maps each ID to a Qt standard button through
 * kButtons and maps the pressed button back through the same table. Both file dialogs go through
 * RunFileDialog, which converts the filter with QtFileFilter. A cancel becomes nullopt or false.
 */
#include "platform/win/qt_prompter.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>

namespace slatix {
namespace {

QMessageBox::Icon IconFor(unsigned type)
{
    // Only bits 4 to 7 choose the icon; any other value there shows none.
    switch (type & MB_ICONMASK) {
        case MB_ICONERROR:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONWARNING:
            return QMessageBox::Warning;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

struct ButtonMapping
{
    int id;
    QMessageBox::StandardButton button;
};

// One table serves both directions, so an entry added here is both shown and recognised when
// pressed.
constexpr ButtonMapping kButtons[] = {
    {IDOK, QMessageBox::Ok},       {IDCANCEL, QMessageBox::Cancel}, {IDABORT, QMessageBox::Abort},
    {IDRETRY, QMessageBox::Retry}, {IDIGNORE, QMessageBox::Ignore}, {IDYES, QMessageBox::Yes},
    {IDNO, QMessageBox::No},
};

QMessageBox::StandardButton ButtonFor(int id)
{
    for (const ButtonMapping& m : kButtons) {
        if (m.id == id) {
            return m.button;
        }
    }
    return QMessageBox::NoButton;
}

// A box closed without a button answers as the system's does: Cancel where
// there is one, otherwise the last button (OK of a lone OK, No of Yes/No).
int IdFor(int button, const std::vector<int>& shown)
{
    // A pressed button counts only if its ID is among those shown. Any other result falls through:
    // Yes/No/Cancel gives IDCANCEL, and Yes/No gives IDNO as its last button.
    for (const ButtonMapping& m : kButtons) {
        if (m.button == button && std::find(shown.begin(), shown.end(), m.id) != shown.end()) {
            return m.id;
        }
    }
    // shown is never empty because MessageBoxButtons returns at least one ID for every type, so
    // back() is valid.
    return std::find(shown.begin(), shown.end(), IDCANCEL) != shown.end() ? IDCANCEL : shown.back();
}

std::optional<QString> RunFileDialog(QWidget* parent, const FileDialogRequest& request, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, request.title);
    dialog.setAcceptMode(mode);
    // Open requires a file that exists; save accepts a name that does not exist yet.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const QString filter = QtFileFilter(request.filter);
    if (!filter.isEmpty()) {
        dialog.setNameFilter(filter);
    }
    if (!request.defaultExtension.isEmpty()) {
        QString suffix = request.defaultExtension;
        // A leading dot is tolerated, so "ep" and ".ep" both become the suffix "ep".
        if (suffix.startsWith(QLatin1Char('.'))) {
            suffix.remove(0, 1);
        }
        dialog.setDefaultSuffix(suffix);
    }
    if (!request.initialFolder.isEmpty()) {
        dialog.setDirectory(request.initialFolder);
    }
    if (!request.initialName.isEmpty()) {
        dialog.selectFile(request.initialName);
    }
    // An accept with no selection is also treated as a cancel; only the first selected path is
    // returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

}  // namespace

int QtPrompter::MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned type)
{
    QMessageBox box(IconFor(type), caption, text, QMessageBox::NoButton, parent);
    const std::vector<int> ids = MessageBoxButtons(type);
    for (int id : ids) {
        box.addButton(ButtonFor(id));
    }
    // Same default-index rule as the scripted prompter: an out-of-range DEFBUTTON falls back to
    // the first button.
    const std::size_t defaultIndex = (type & MB_DEFMASK) >> 8;
    box.setDefaultButton(ButtonFor(ids[defaultIndex < ids.size() ? defaultIndex : 0]));
    return IdFor(box.exec(), ids);
}

std::optional<QString> QtPrompter::OpenFile(QWidget* parent, const FileDialogRequest& request)
{
    return RunFileDialog(parent, request, QFileDialog::AcceptOpen);
}

std::optional<QString> QtPrompter::SaveFile(QWidget* parent, const FileDialogRequest& request)
{
    return RunFileDialog(parent, request, QFileDialog::AcceptSave);
}

std::optional<QColor> QtPrompter::ChooseColor(QWidget* parent, const QColor& initial)
{
    const QColor chosen = QColorDialog::getColor(initial, parent);
    // getColor returns an invalid colour on cancel, which becomes nullopt.
    if (!chosen.isValid()) {
        return std::nullopt;
    }
    return chosen;
}

std::optional<QFont> QtPrompter::ChooseFont(QWidget* parent, const QFont& initial)
{
    bool ok = false;
    // ok, not the returned font, tells accept from cancel, because getFont returns a font either
    // way.
    const QFont chosen = QFontDialog::getFont(&ok, initial, parent);
    if (!ok) {
        return std::nullopt;
    }
    return chosen;
}

bool QtPrompter::ChoosePrinter(QWidget* parent, QPrinter& printer, int minPage, int maxPage)
{
    QPrintDialog dialog(&printer, parent);
    // The dialog edits the caller's printer in place; only whether it was accepted is returned.
    dialog.setMinMax(minPage, maxPage);
    return dialog.exec() == QDialog::Accepted;
}

Prompter& QtPrompterInstance()
{
    // Function-local static, built on first use and then reused by every GetPrompter fallback.
    static QtPrompter prompter;
    return prompter;
}

}  // namespace slatix
