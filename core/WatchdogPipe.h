#pragma once
// The watchdog pipe: all that passes between Vemo and its display-wake
// watchdog Wendrel. Vemo starts Wendrel with no arguments, writes single
// bytes to its standard input and logs, trimmed, whatever Wendrel prints.
// Both sides take their bytes, lines and timings from here.

namespace WatchdogPipe {

// Vemo to the watchdog, on its standard input: single bytes with no framing
// and no line ends. Only these two upper-case bytes mean anything; every other
// byte (line ends, blanks, zero bytes, "p", "q") is passed over.
inline constexpr char kHeartbeatByte = 'P';  // the main thread is alive
inline constexpr char kQuitByte = 'Q';       // end now, with kQuitExitStatus

// The watchdog to Vemo, on its standard output: whole lines.
inline constexpr const char* kStartLine = "Begin High Sierra Thread Contention Scanning...";
inline constexpr const char* kWakeLine = "Screen woken in response to GUI thread contention";

// Timing. The heartbeat comes from a timer of Vemo's main thread, so it falls
// silent whenever that thread stops running its event loop.
inline constexpr int kHeartbeatPeriodMs = 1000;      // Vemo's repeating heartbeat timer
inline constexpr double kLapseThresholdMs = 5000.0;  // a longer silence (strictly) wakes the display
inline constexpr int kPassPauseMs = 500;             // the watchdog's pause after each pass

// How the watchdog's process ends. Vemo reads none of these; they tell a
// person who started the watchdog by hand why it ended.
inline constexpr int kQuitExitStatus = 0;        // the quit byte arrived
inline constexpr int kInputEndedExitStatus = 1;  // standard input closed without the quit byte
inline constexpr int kFailedExitStatus = 2;      // an error ended the loop (said on standard error)

}  // namespace WatchdogPipe
