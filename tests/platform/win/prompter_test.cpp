/*
 * Tests the Prompter interface in two implementations: ScriptedPrompter answers from queues and
 * records every prompt, while QtPrompter shows real Qt dialogs. ScopedPrompter replaces what
 * GetPrompter returns for the life of a scope, and nested scopes restore in stack order. In the
 * QtPrompter tests, WhenModal is queued before the call, so its check runs inside the dialog's own
 * modal loop and closes the dialog. QtFileFilter's conversion of Windows-style filter strings is
 * checked on its own.
 */
#include "platform/win/prompter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "platform/win/qt_prompter.h"

namespace slatix {
namespace {

// With nothing queued, the answer is the box's default button, as chosen by the MB_DEFBUTTONn
// bits. MB_DEFBUTTON3 on a two-button box falls back to the first button.
TEST(PrompterTest, ScriptedMessageBoxDefaultsToTheDefaultButton)
{
    struct Case
    {
        unsigned type;
        int answer;
    };
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, IDOK},
        {MB_YESNO | MB_ICONWARNING, IDYES},
        {MB_YESNOCANCEL, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON3, IDYES},  // no third button: the first
        {MB_RETRYCANCEL, IDRETRY},
    };
    ScriptedPrompter prompter;
    for (const Case& c : cases) {
        EXPECT_EQ(prompter.MessageBox(nullptr, QStringLiteral("t"), QStringLiteral("c"), c.type), c.answer)
            << "type 0x" << std::hex << c.type;
    }
}

TEST(PrompterTest, ScriptedPrompterRecordsPromptsAndAnswersFromItsQueues)
{
    ScriptedPrompter prompter;
    // Each queue is consumed in order. Once a queue is empty, message boxes answer with their
    // default button, file, colour and font prompts answer with nullopt, and printing answers
    // false.
    prompter.messageAnswers = {IDNO, IDCANCEL};
    prompter.fileAnswers = {QStringLiteral("/tmp/a.ep"), std::nullopt};
    prompter.colorAnswers = {QColor(Qt::red)};
    prompter.fontAnswers = {QFont(QStringLiteral("Sans"), 20)};
    prompter.printAnswers = {true};

    {
        ScopedPrompter scope(prompter);
        Prompter& p = GetPrompter();
        EXPECT_EQ(p.MessageBox(nullptr, QStringLiteral("保存吗?"), QStringLiteral("提示"), MB_YESNOCANCEL), IDNO);
        EXPECT_EQ(p.MessageBox(nullptr, QStringLiteral("x"), QStringLiteral("y"), MB_OKCANCEL), IDCANCEL);
        // The message queue is empty by now, so MB_OKCANCEL gives its default, IDOK.
        EXPECT_EQ(p.MessageBox(nullptr, QStringLiteral("x"), QStringLiteral("y"), MB_OKCANCEL), IDOK);
        const FileDialogRequest open{
            QStringLiteral("ep (*.ep)|*.ep||"), QStringLiteral("ep"), QStringLiteral("b1"), QStringLiteral("打开"), {}};
        EXPECT_EQ(p.OpenFile(nullptr, open), QStringLiteral("/tmp/a.ep"));
        EXPECT_EQ(p.SaveFile(nullptr, open), std::nullopt);
        // The file queue held one answer and one nullopt, so the third file call finds it empty.
        EXPECT_EQ(p.SaveFile(nullptr, open), std::nullopt);
        EXPECT_EQ(p.ChooseColor(nullptr, Qt::black), QColor(Qt::red));
        EXPECT_EQ(p.ChooseColor(nullptr, Qt::black), std::nullopt);
        EXPECT_EQ(p.ChooseFont(nullptr, QFont())->pointSize(), 20);
        EXPECT_EQ(p.ChooseFont(nullptr, QFont()), std::nullopt);
        QPrinter printer;
        EXPECT_TRUE(p.ChoosePrinter(nullptr, printer, 1, 3));
        EXPECT_FALSE(p.ChoosePrinter(nullptr, printer, 1, 3));
    }
    // After the scope, GetPrompter no longer returns the scripted prompter.
    EXPECT_NE(&GetPrompter(), &prompter) << "the scope restores the real prompter";

    // Every call is recorded, including those answered from an empty queue.
    const std::vector<QString> kinds = {"MessageBox", "MessageBox", "MessageBox",    "OpenFile",
                                        "SaveFile",   "SaveFile",   "ChooseColor",   "ChooseColor",
                                        "ChooseFont", "ChooseFont", "ChoosePrinter", "ChoosePrinter"};
    EXPECT_EQ(prompter.Kinds(), kinds);
    EXPECT_EQ(prompter.shown[0].text, QStringLiteral("保存吗?"));
    EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(prompter.shown[0].type, MB_YESNOCANCEL);
    EXPECT_EQ(prompter.shown[3].request.filter, QStringLiteral("ep (*.ep)|*.ep||"));
    EXPECT_EQ(prompter.shown[3].caption, QStringLiteral("打开"));
    EXPECT_EQ(prompter.shown[3].text, QStringLiteral("b1"));
    // The page range 1 to 3 is recorded as the text "1-3".
    EXPECT_EQ(prompter.shown[10].text, QStringLiteral("1-3"));
}

TEST(PrompterTest, ScopesNestAndRestoreInOrder)
{
    Prompter& real = GetPrompter();
    // Outside any scope, the prompter is a QtPrompter.
    EXPECT_NE(dynamic_cast<QtPrompter*>(&real), nullptr);
    ScriptedPrompter outer;
    ScriptedPrompter inner;
    {
        ScopedPrompter a(outer);
        {
            ScopedPrompter b(inner);
            EXPECT_EQ(&GetPrompter(), &inner);
        }
        EXPECT_EQ(&GetPrompter(), &outer);
    }
    EXPECT_EQ(&GetPrompter(), &real);
}

TEST(PrompterTest, ScriptedPrintCanWriteAPdf)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ScriptedPrompter prompter;
    prompter.printAnswers = {true};
    prompter.printToPdfPath = dir.filePath(QStringLiteral("board.pdf"));
    QPrinter printer;
    // With printToPdfPath set, the accepted printer writes to that file. The painter's scope ends
    // the job, and only then is the "%PDF-" header checked.
    ASSERT_TRUE(prompter.ChoosePrinter(nullptr, printer, 1, 1));
    {
        QPainter painter(&printer);
        ASSERT_TRUE(painter.isActive());
        painter.drawLine(0, 0, 100, 100);
    }
    QFile pdf(prompter.printToPdfPath);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdf.read(5), QByteArray("%PDF-"));
}

TEST(PrompterTest, WindowsFiltersBecomeQtFilters)
{
    struct Case
    {
        const char* windows;
        const char* qt;
    };
    // Description and pattern fields alternate. Semicolons between patterns become spaces, and
    // stray spaces are dropped. A description that already has parentheses is kept as it is;
    // otherwise the patterns are added in parentheses. Pairs are joined by ";;", and the closing
    // || may be missing.
    const Case cases[] = {
        {"ep (*.ep)|*.ep||", "ep (*.ep)"},
        {"Whiteboard|*.ep||", "Whiteboard (*.ep)"},
        {"Pictures|*.bmp;*.jpg; *.gif|All files|*.*||", "Pictures (*.bmp *.jpg *.gif);;All files (*.*)"},
        {"Office (*.doc;*.ppt)|*.doc;*.ppt||", "Office (*.doc *.ppt)"},
        {"图片文件(*.gif)|*.gif||", "图片文件(*.gif)"},
        {"no terminator|*.txt", "no terminator (*.txt)"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QtFileFilter(QString::fromUtf8(c.windows)), QString::fromUtf8(c.qt)) << c.windows;
    }
}

// Runs `inspect` on the modal dialog once it is up; the dialog under test
// blocks in exec() meanwhile.
void WhenModal(std::function<void(QWidget*)> inspect)
{
    // The zero timer fires when the event loop next turns, which happens inside the dialog's
    // exec(), so the active modal widget is that dialog. A failed ASSERT only leaves this lambda.
    QTimer::singleShot(0, [inspect = std::move(inspect)] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        inspect(modal);
    });
}

TEST(QtPrompterTest, MessageBoxShowsTheTypesButtonsAndIconAndReturnsTheClickedId)
{
    struct Case
    {
        unsigned type;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton defaultButton;
        QMessageBox::StandardButton click;
        int id;
    };
    // MB_ICONERROR is expected to map to Critical, and MB_DEFBUTTON3 is expected to make Cancel
    // the default. The click is what picks the returned id, not the default button.
    const Case cases[] = {
        {MB_OK | MB_ICONINFORMATION, QMessageBox::Ok, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok, IDOK},
        {MB_YESNO | MB_ICONQUESTION, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question, QMessageBox::Yes,
         QMessageBox::No, IDNO},
        {MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::Warning, QMessageBox::Cancel, QMessageBox::Yes, IDYES},
        {MB_OKCANCEL | MB_ICONERROR, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Critical, QMessageBox::Ok,
         QMessageBox::Cancel, IDCANCEL},
    };
    QtPrompter prompter;
    for (const Case& c : cases) {
        // c is captured by reference; this holds because MessageBox does not return until the
        // queued check has clicked a button.
        WhenModal([&c](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("提示"));
            EXPECT_EQ(box->text(), QStringLiteral("文字"));
            EXPECT_EQ(box->standardButtons(), c.buttons);
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->defaultButton(), box->button(c.defaultButton));
            box->button(c.click)->click();
        });
        EXPECT_EQ(prompter.MessageBox(nullptr, QStringLiteral("文字"), QStringLiteral("提示"), c.type), c.id)
            << "type 0x" << std::hex << c.type;
    }
}

TEST(QtPrompterTest, SaveDialogTakesFilterTitleAndDefaultExtension)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WhenModal([&dir](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("保存"));
        EXPECT_EQ(dialog->nameFilters(), QStringList({QStringLiteral("ep (*.ep)"), QStringLiteral("All (*.*)")}));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        // The name has no extension, so accepting the dialog adds the default "ep" and the result
        // is board.ep.
        dialog->selectFile(dir.filePath(QStringLiteral("board")));
        static_cast<QDialog*>(dialog)->accept();  // public through the base, runs the file dialog's own accept
    });
    QtPrompter prompter;
    const auto path = prompter.SaveFile(nullptr, {QStringLiteral("ep (*.ep)|*.ep|All|*.*||"),
                                                  QStringLiteral("ep"),
                                                  QStringLiteral("board"),
                                                  QStringLiteral("保存"),
                                                  {}});
    EXPECT_EQ(path, dir.filePath(QStringLiteral("board.ep")));

    // A rejected dialog yields nullopt.
    WhenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(prompter.OpenFile(nullptr, {QStringLiteral("ep|*.ep||"), {}, {}, QStringLiteral("打开"), {}}),
              std::nullopt);
}

}  // namespace
}  // namespace slatix
