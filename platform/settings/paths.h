#pragma once
// Every folder and settings file the whiteboard and its host use, built in one
// place. Two base folders: the module folder (where the whiteboard library
// file lies) and the program folder (where the running program lies); when
// both are installed together they are the same. The system's fixed folders
// map into the user's data folder:
//   "c:\board"   → <data>/board
//   "c:\Slatix\" → <data>/Slatix
//   "c:\temp\"   → the system temporary folder
// where <data> is $SLATIX_DATA_HOME, else $XDG_DATA_HOME/slatix, else
// ~/.local/share/slatix. Folders come back without a trailing separator.

#include <QString>
#include <cstdint>

namespace slatix::paths {

// Folder of the library (or program) this code is linked into.
QString ModuleFolder();
// Folder of the running program's file.
QString ProgramFolder();

QString DataRoot();
QString BoardFolder();
QString SlatixFolder();
QString TempFolder();
// Where per-session lock files live: $XDG_RUNTIME_DIR, else a private folder
// under the temporary folder.
QString RuntimeFolder();

// Settings files.
QString ControlSettingsFile();    // module folder / test.ini (the `ui` key)
QString HostSettingsFile();       // program folder / test.ini (the host's keys)
QString BarFolder();              // module folder / Data / bar
QString BarSettingsFile();        // BarFolder() / bar.ini
QString RecordingSettingsFile();  // program folder / Marbrin.ini

// Working folders beside the program; the caller creates them when needed.
QString VideoFolder();
QString PictureFolder();
QString CapturePictureFolder();
// <data>/video: where recordings go when the program folder cannot be written.
QString UserVideoFolder();
// program folder / doc, created whenever it is asked for.
QString DocFolder();
// Where files received from the room are written: DocFolder() / Recv, or
// $SLATIX_RECV_DIR when set (tests and the board tool point it at scratch space).
QString RecvFolder();
// The converter's work folder for a tick count.
QString WorkFolder(std::uint32_t tick);
// SlatixFolder()/<user>.log, or the first free <user>(<n>).log when taken.
QString StatisticsFile(std::uint32_t userId);

// The single-instance lock of the host program ("corvela").
QString SingleInstanceLockFile();

}  // namespace slatix::paths
