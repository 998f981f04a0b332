// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// TERM, INT and HUP (a logout sends TERM and HUP), held in every thread of the program and taken
// in the window's own thread only, between presses: a press runs on that thread, so a signal
// never ends the program between the two renames of a run, whichever thread the kernel would
// have handed it to. The toolkit starts threads of its own (its display connection, D-Bus,
// pools) that know nothing of a run; a mask set only around the renames, in one thread, would
// let any of them take the signal and end the program there.
//
// The signals are taken through a signalfd rather than a handler writing to a self-pipe: with no
// handler, no system call of a run is ever interrupted by one (EINTR in a write, a sleep, a
// wait for a lock) and no code has to be safe to run inside a signal; and the mask is set once,
// before the first thread, and never changed again, so every thread made later, from whichever
// thread, is born with it.

namespace morvex::platform {

// At the very start of the program, before any thread is made: holds TERM, INT and HUP, each
// that the program was not started ignoring (a shell starts a background job ignoring INT, nohup
// ignores HUP, and so they stay), and gives a descriptor that becomes readable once one of them
// is pending for the process. Where no descriptor can be made, holds nothing and gives -1: the
// signals then end the program as their default does.
int HoldEndingSignals();

// When the descriptor is readable, in the thread that is to end the program: ends it by the
// signal taken, as that signal's default action does, so that whoever sent it sees the program
// ended by it. Returns when nothing was pending after all.
void EndByHeldSignal(int descriptor);

// In a child between fork and exec: nothing of the program's own signal settings passes on to
// the program it starts. Its mask is emptied, and every signal the program ignores of its own
// accord (a file-size limit, a closed pipe) is set back to its default action; only what the
// program was itself started ignoring stays ignored.
void ResetSignalsForChild();

}  // namespace morvex::platform
