// The signals of a run that writes output files (headless, or a window with
// --screenshot). Those files are written beside their targets and put in
// place at the end, so a signal must not end the process where it stands:
// while a StopSignals lives, each signal whose default action ends the
// process (TERM, HUP, INT, QUIT, PIPE, ALRM, USR1, USR2, VTALRM, PROF, XCPU,
// XFSZ, IO, PWR, the real-time ones) only records that it came, and the run
// ends in order between two frames with 128 + the signal.
//
// A signal ignored when the program started stays ignored (nohup's HUP, a
// shell's INT for a background job). Stop signals and faults of the program
// itself (SEGV, ABRT...) keep their default actions. One StopSignals at a
// time; the terminal's own signal owner may claim the signals meanwhile (the
// key wait after a fault), and puts these handlers back when it is done.
#pragma once

#include <functional>

#include "engine/frame_loop.h"

namespace leafshow {

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first signal come since one was constructed, or 0.
    static int received();
};

// Plays as play() does, but also ends the run between two steps of the frame
// loop once a signal has come (exit status 128 + the signal) or failed()
// says an output can no longer be written (exit status 1). The screen is
// closed on every way out.
PlayOutcome playUntilStopped(Platform& platform, const PlayRange& range, const std::function<bool()>& failed);

}  // namespace leafshow
