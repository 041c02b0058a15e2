/*
 * Writes each message box to a log file, then lets the scripted prompter give the answer.
 */
#include "SlatixRecorder/logging_prompter.h"

#include <QFile>

namespace slatix {

int LoggingPrompter::MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned type)
{
    QFile log(m_path);
    // The file is reopened in append mode on every call; if it fails to open, the entry is lost
    // but the box is still answered.
    if (log.open(QIODevice::Append)) log.write((caption + QLatin1Char('\t') + text + QLatin1Char('\n')).toUtf8());
    return ScriptedPrompter::MessageBox(parent, text, caption, type);
}

}  // namespace slatix
