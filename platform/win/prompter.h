#pragma once
// Every modal prompt (message box, file, colour, font and print dialogs) goes
// through one injectable Prompter, so tests answer prompts and read back what
// the user would have seen. UI thread only.

#include <QColor>
#include <QFont>
#include <QString>
#include <deque>
#include <optional>
#include <vector>

class QWidget;
class QPrinter;

namespace slatix {

// Button sets (low four bits of the type).
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_TYPEMASK = 0xF;
// Icons.
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_ICONMASK = 0xF0;
// Which button is the default (the first one unless stated).
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
constexpr unsigned MB_DEFMASK = 0xF00;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The buttons a message-box type shows, as IDs, left to right.
std::vector<int> MessageBoxButtons(unsigned type);

struct FileDialogRequest
{
    QString filter;            // "desc|patterns|desc|patterns||", patterns separated by ';', e.g. "ep (*.ep)|*.ep||"
    QString defaultExtension;  // without the dot; appended when the typed name has none
    QString initialName;
    QString title;
    QString initialFolder;  // where the dialog starts; empty: where it last was
};

// "desc|*.a;*.b||" → "desc (*.a *.b)", filters joined with ";;", the form Qt's
// file dialog takes. A description that already ends in its own pattern list
// in parentheses is not given a second one.
QString QtFileFilter(const QString& windowsFilter);

class Prompter
{
public:
    virtual ~Prompter() = default;
    // Returns the ID of the button chosen (IDOK, IDCANCEL, IDYES, IDNO, …).
    virtual int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned type) = 0;
    // The chosen path, nothing when cancelled.
    virtual std::optional<QString> OpenFile(QWidget* parent, const FileDialogRequest& request) = 0;
    virtual std::optional<QString> SaveFile(QWidget* parent, const FileDialogRequest& request) = 0;
    virtual std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) = 0;
    virtual std::optional<QFont> ChooseFont(QWidget* parent, const QFont& initial) = 0;
    // Lets the user set up the printer; true = print.
    virtual bool ChoosePrinter(QWidget* parent, QPrinter& printer, int minPage, int maxPage) = 0;
};

// The installed prompter: the real Qt dialogs unless a ScopedPrompter is alive.
Prompter& GetPrompter();

// Installs a prompter for its lifetime and then restores the previous one.
// Scopes nest; the prompter must outlive the scope.
class ScopedPrompter
{
public:
    explicit ScopedPrompter(Prompter& prompter);
    ~ScopedPrompter();
    ScopedPrompter(const ScopedPrompter&) = delete;
    ScopedPrompter& operator=(const ScopedPrompter&) = delete;

private:
    Prompter* m_previous;
};

// A prompter for tests: records every prompt and answers from queues. With a
// queue empty it answers as a user who presses the default button of a
// message box (the first unless MB_DEFBUTTON2/3 says otherwise) and cancels
// every other dialog.
class ScriptedPrompter : public Prompter
{
public:
    struct Shown
    {
        QString kind;       // "MessageBox", "OpenFile", "SaveFile", "ChooseColor", "ChooseFont", "ChoosePrinter"
        QString text;       // message text; file dialogs: the initial name; printer: "minPage-maxPage"
        QString caption;    // message caption; file dialogs: the title
        unsigned type = 0;  // message-box type
        FileDialogRequest request;  // file dialogs only
    };

    std::vector<Shown> shown;
    std::deque<int> messageAnswers;
    std::deque<std::optional<QString>> fileAnswers;  // shared by open and save
    std::deque<std::optional<QColor>> colorAnswers;
    std::deque<std::optional<QFont>> fontAnswers;
    std::deque<bool> printAnswers;
    // When set and the print answer is true, the printer is set to write a PDF here.
    QString printToPdfPath;

    int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned type) override;
    std::optional<QString> OpenFile(QWidget* parent, const FileDialogRequest& request) override;
    std::optional<QString> SaveFile(QWidget* parent, const FileDialogRequest& request) override;
    std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) override;
    std::optional<QFont> ChooseFont(QWidget* parent, const QFont& initial) override;
    bool ChoosePrinter(QWidget* parent, QPrinter& printer, int minPage, int maxPage) override;

    // Kinds shown so far, in order; handy for one-line expectations.
    std::vector<QString> Kinds() const;

private:
    std::optional<QString> nextFile(const QString& kind, const FileDialogRequest& request);
};

}  // namespace slatix
