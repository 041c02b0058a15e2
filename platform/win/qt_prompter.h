#pragma once
// The real prompts: Qt's message box and file, colour, font and print dialogs.

#include "platform/win/prompter.h"

namespace slatix {

class QtPrompter : public Prompter
{
public:
    int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned type) override;
    std::optional<QString> OpenFile(QWidget* parent, const FileDialogRequest& request) override;
    std::optional<QString> SaveFile(QWidget* parent, const FileDialogRequest& request) override;
    std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) override;
    std::optional<QFont> ChooseFont(QWidget* parent, const QFont& initial) override;
    bool ChoosePrinter(QWidget* parent, QPrinter& printer, int minPage, int maxPage) override;
};

// The one real prompter that GetPrompter falls back to.
Prompter& QtPrompterInstance();

}  // namespace slatix
