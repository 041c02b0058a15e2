#pragma once
// For unattended runs (SLATIX_PROMPT_LOG=<file>): every message box is
// appended to the file as "caption<TAB>text" and answered with its default
// button; other dialogs are cancelled.

#include <QString>

#include "platform/win/prompter.h"

namespace slatix {

class LoggingPrompter : public ScriptedPrompter
{
public:
    explicit LoggingPrompter(QString path) : m_path(std::move(path)) {}
    int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned type) override;

private:
    QString m_path;
};

}  // namespace slatix
