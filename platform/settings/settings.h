#pragma once
// The settings files, read and written by name. Each reader takes the file's
// path (the paths module gives the real one) and returns the documented
// defaults for a missing file or key.

#include <QString>
#include <QStringList>

namespace slatix {

// test.ini beside the whiteboard library, section `setting`: `ui` (default 1;
// any value but 0 is on).
bool ReadUiSetting(const QString& path);

// test.ini beside the host program, section `setting`.
struct HostSettings
{
    QString ip = QStringLiteral("127.0.0.1");
    int port = 6009;
    QString roomId = QStringLiteral("2015");
    int interval = 100;
    int count = 1000;
    int role = 0;
    int autoConnect = 0;  // the `auto` key
};
HostSettings ReadHostSettings(const QString& path);

// bar.ini, section `settings`: `cnt` and `bar1` … `bar<cnt>`, the non-empty
// names in order.
QStringList ReadBarNames(const QString& path);

// Marbrin.ini beside the host program.
struct RecordingSettings
{
    int fps = 0;                              // [Video] fps
    int screenRegion = 0;                     // [Region] screenregion
    int fixedWidth = 0;                       // [Region] screenfixedwidth
    int fixedHeight = 0;                      // [Region] screenfixedheight
    int format = 0;                           // [Video] format: 0 .wmv, 1 .mp4
    QString version = QStringLiteral("1.0");  // [Version] ver, never written
};
RecordingSettings ReadRecordingSettings(const QString& path);
// Writes the five recording keys (format included) as decimal text; false when the file cannot be written.
bool WriteRecordingSettings(const QString& path, const RecordingSettings& settings);

// Texts meant for a debugger's output: standard error when SLATIX_TRACE or
// SLATIX_DEBUG_OUTPUT is set in the environment, nowhere otherwise.
void OutputDebugString(const QString& text);

}  // namespace slatix
