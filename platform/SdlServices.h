#pragma once

// SDL2 side of the non-window services. Internal to platform/; SDL types do
// not appear here.
//
// SDL keeps its hints and the counts of its started subsystems without a
// lock. Every hint is set, and every subsystem started and stopped, on the
// thread that runs the program (StartVideo, StartAudio, StopAudio), under
// StartLock; a thread of our own that calls into SDL while the program runs
// on (the sound output's opening) holds StartLock for those calls, so that
// they never meet a hint or a subsystem being changed.

#include <mutex>
#include <string>

#include "platform/Platform.h"

namespace Platform::Sdl {

// Lock order: taken after the sound output's own locks (platform/audio), and
// no lock of ours is taken while it is held.
std::unique_lock<std::mutex> HoldStartLock();

// Starts SDL's video subsystem on demand; true when it runs. A driver that
// shows nothing (off-screen or dummy, which SDL falls back to when no
// display server answers) is refused and video stays stopped, unless the
// subsystem was already started by someone else (a test that asks for such
// a driver starts it itself).
bool StartVideo();
// Whether a video driver of that name shows nothing.
bool IsInvisibleVideoDriver(const char* name);

// Starts SDL's audio subsystem with the named driver, whatever
// SDL_AUDIODRIVER says; false when it does not start.
bool StartAudio(const std::string& driver);
// Stops the audio subsystem that StartAudio started.
void StopAudio();

// Nobody closed it (byUser false) when SDL could not show the box, the box
// ended without its button (EndShownMessageBox), or a close was asked
// before (no box shows then). Whether a click or a key closed it is told by
// the release that closed it (XDisplay::BoxCloseWatch); a click when the
// display cannot tell.
// On the program's thread. The processes that show it end with the
// program, whatever ends it, and never run the program's handlers: a lost
// display ends them quietly and the program itself ends for it
// (XDisplay::EndIfServerGone) once the box is gone. The presses, keys and
// text made on the program's windows while it showed are dropped; those
// made after the release that closed it, as the display tells their times,
// are the program's.
MessageBoxClose ShowMessageBox(const std::string& caption, const std::string& text, bool error);
// A close was asked: the box shown now ends (its processes are killed), and
// no later one shows. Async-signal-safe.
void EndShownMessageBox();
// Tests: called as a box begins, once it has looked whether a close was
// asked (null: nothing); called once a box its user closed is gone, before
// what closed it is read (a program slow to come back from it); and the
// close asked forgotten, so that boxes show again.
void SetMessageBoxBeginHook(void (*hook)());
void SetMessageBoxEndHook(void (*hook)());
void ForgetCloseAsked();
std::string GetClipboardText();
bool SetClipboardText(const std::string& text);

}  // namespace Platform::Sdl
