/*
 * Every prompt goes through whichever Prompter is installed. GetPrompter returns the one set by
 * the innermost live ScopedPrompter, or the Qt one when no scope is alive. Each ScopedPrompter
 * saves the previous pointer and puts it back on destruction, so scopes must end in reverse order.
 * ScriptedPrompter records each prompt in shown before answering from that kind's queue; when the
 * queue is empty it presses the default message-box button or cancels. MessageBoxButtons and
 * QtFileFilter are also used by the Qt prompter, so scripted and real boxes agree on button order
 * and filters.
 */
#include "platform/win/prompter.h"

#include <QPrinter>
#include <QStringList>

#include "platform/win/qt_prompter.h"

namespace slatix {
namespace {

// Null means no scope is active.
Prompter* g_installed = nullptr;  // UI thread only

// The next scripted answer, or cancel when the script has run out.
template <typename T>
std::optional<T> PopAnswer(std::deque<std::optional<T>>& answers)
{
    if (answers.empty()) {
        return std::nullopt;
    }
    // A queued nullopt is a scripted cancel and is used up like any other answer; the value is
    // moved out before pop_front destroys the element.
    const bool given = answers.front().has_value();
    T value = given ? std::move(*answers.front()) : T();
    answers.pop_front();
    return given ? std::optional<T>(std::move(value)) : std::nullopt;
}

}  // namespace

std::vector<int> MessageBoxButtons(unsigned type)
{
    // Only the low four bits choose the set; icon and default-button bits are ignored. An unknown
    // set such as 0x6 falls back to a lone OK, like MB_OK.
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE:
            return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        case MB_RETRYCANCEL:
            return {IDRETRY, IDCANCEL};
        default:
            return {IDOK};
    }
}

QString QtFileFilter(const QString& windowsFilter)
{
    // Pairs of description and pattern list; an empty field (the "||" end) stops.
    const QStringList fields = windowsFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Stopping at i + 1 < size drops a trailing description that has no pattern field. For
    // example, "ep (*.ep)|*.ep||" splits into "ep (*.ep)", "*.ep", "" and "", and the empty third
    // field ends the loop.
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        const QString description = fields[i].trimmed();
        if (description.isEmpty()) {
            break;
        }
        // SkipEmptyParts drops the empty piece that a trailing ';' leaves, so "*.a;*.b;" gives two
        // patterns.
        QStringList patterns = fields[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
        }
        const QString qtPatterns = patterns.join(QLatin1Char(' '));
        // Qt reads the patterns from the last parenthesised group, so a
        // description that already shows them needs them only once.
        const QString shown = QStringLiteral("(%1)").arg(qtPatterns);
        const QString shownWindows = QStringLiteral("(%1)").arg(fields[i + 1].trimmed());
        // For "Text (*.txt;*.log)" with patterns "*.txt;*.log", shown is "(*.txt *.log)", so the
        // second branch swaps the Windows-style tail for it. A plain "Text" takes the third branch
        // and becomes "Text (*.txt *.log)".
        if (description.endsWith(shown)) {
            filters << description;
        } else if (description.endsWith(shownWindows)) {
            filters << description.left(description.size() - shownWindows.size()) + shown;
        } else {
            filters << QStringLiteral("%1 %2").arg(description, shown);
        }
    }
    return filters.join(QStringLiteral(";;"));
}

Prompter& GetPrompter() { return g_installed ? *g_installed : QtPrompterInstance(); }

// Saves the current pointer, null included, so the destructor restores the enclosing scope's
// prompter rather than the default.
ScopedPrompter::ScopedPrompter(Prompter& prompter) : m_previous(g_installed) { g_installed = &prompter; }

ScopedPrompter::~ScopedPrompter() { g_installed = m_previous; }

int ScriptedPrompter::MessageBox(QWidget*, const QString& text, const QString& caption, unsigned type)
{
    // Recorded before answering, so the prompt appears in shown even when no answer is queued.
    shown.push_back({QStringLiteral("MessageBox"), text, caption, type, {}});
    if (!messageAnswers.empty()) {
        const int answer = messageAnswers.front();
        messageAnswers.pop_front();
        return answer;
    }
    const std::vector<int> buttons = MessageBoxButtons(type);
    // MB_DEFBUTTON2 (0x100) gives index 1 and MB_DEFBUTTON3 gives index 2. An index past the
    // buttons, such as DEFBUTTON3 on Yes/No, falls back to the first button.
    const std::size_t defaultIndex = (type & MB_DEFMASK) >> 8;
    return buttons[defaultIndex < buttons.size() ? defaultIndex : 0];
}

std::optional<QString> ScriptedPrompter::nextFile(const QString& kind, const FileDialogRequest& request)
{
    // File prompts store the initial name as text and the title as caption. Open and save both
    // draw from the one fileAnswers queue.
    shown.push_back({kind, request.initialName, request.title, 0, request});
    return PopAnswer(fileAnswers);
}

std::optional<QString> ScriptedPrompter::OpenFile(QWidget*, const FileDialogRequest& request)
{
    return nextFile(QStringLiteral("OpenFile"), request);
}

std::optional<QString> ScriptedPrompter::SaveFile(QWidget*, const FileDialogRequest& request)
{
    return nextFile(QStringLiteral("SaveFile"), request);
}

std::optional<QColor> ScriptedPrompter::ChooseColor(QWidget*, const QColor& initial)
{
    shown.push_back({QStringLiteral("ChooseColor"), initial.name(QColor::HexArgb), {}, 0, {}});
    return PopAnswer(colorAnswers);
}

std::optional<QFont> ScriptedPrompter::ChooseFont(QWidget*, const QFont& initial)
{
    shown.push_back({QStringLiteral("ChooseFont"), initial.toString(), {}, 0, {}});
    return PopAnswer(fontAnswers);
}

bool ScriptedPrompter::ChoosePrinter(QWidget*, QPrinter& printer, int minPage, int maxPage)
{
    // The range is recorded as text, so 1 and 12 become "1-12". An empty answer queue answers
    // false, which is a cancel.
    shown.push_back({QStringLiteral("ChoosePrinter"), QStringLiteral("%1-%2").arg(minPage).arg(maxPage), {}, 0, {}});
    bool answer = false;
    if (!printAnswers.empty()) {
        answer = printAnswers.front();
        printAnswers.pop_front();
    }
    // The PDF target is set only on a true answer, so a cancelled print leaves the printer
    // untouched.
    if (answer && !printToPdfPath.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printToPdfPath);
    }
    return answer;
}

std::vector<QString> ScriptedPrompter::Kinds() const
{
    std::vector<QString> kinds;
    kinds.reserve(shown.size());
    for (const Shown& s : shown) {
        kinds.push_back(s.kind);
    }
    return kinds;
}

}  // namespace slatix
