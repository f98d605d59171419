// Recording and replay: what the host hands the scripts each frame (the elapsed time, the input
// events, every value an engine function brings in from outside) goes into a compact append-only
// stream. The last minute of it is always kept in a ring in memory, which the crash road writes
// beside the dump; --record=FILE writes a whole session; --replay=FILE feeds a recording back in
// place of the real input and clock and checks each frame's fingerprint against the recorded one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ScriptHost;
struct ScriptArg;

// Where a recorded value comes from: a replay that reads values in another order says which
// call differed. New sources go at the end (the number is in the file).
enum class RecSource : uint8_t {
  kMouseX = 1, kMouseY, kKeyDownFrame, kKeyPressedFrame, kKeyIsDown, kKeyWasPressed,
  kGamepadCount, kGamepadName, kGamepadIsDown, kGamepadWasPressed, kGamepadAxis, kGamepadRumble,
  kJoystickCount, kJoystickName, kJoystickCounts, kJoystickIsDown, kJoystickAxis, kJoystickHat,
  kTime, kWindowFullscreen, kWindowDesktopSize, kWindowFocus, kWindowSetFullscreen,
  kSaveDirectory, kSaveWrite, kSaveRead, kSaveList, kSaveRemove, kConfigDirectory, kDesktopDirectory,
  kScreenshot, kOsClock, kOsTime, kOsDate,
  kEnd
};
const char* RecSourceName(RecSource source);

enum class RecMode : uint8_t { kOff, kRecord, kReplay };
// kRecord while the ring or a --record file takes frames; kReplay while a --replay file feeds
// them (also before the first frame of a replay that starts at a snapshot, when the calls of the
// scripts' start pass through).
extern RecMode gRecMode;
inline bool RecReplaying() { return gRecMode == RecMode::kReplay; }

// What turns a loop pass's scripts back: restarts and the error screen's answers.
enum class RecRestart : uint8_t { kNone = 0, kReloadKey = 1, kScriptsSaved = 2, kQuit = 3 };

// ----- The session (the host's frame loop) -----
// After the options: starts the ring and the --record file, or loads the --replay file (a
// recording that cannot be read ends the process with one line). A replay hands wrap_init the
// recorded arguments in place of *argc/*argv, and a replay that starts at a snapshot gives the
// state to hand to de_fuckshit in *start_state (empty otherwise).
void RecStartSession(int* argc, char*** argv, int screen_width, int screen_height, std::string* start_state);
// After the scripts' first start: the start-up's calls close frame 0.
void RecAfterStart(ScriptHost* host);
// Start of a loop pass: the next recorded frame (a replay that has run out ends here: control
// goes back to the player, or the window closes with --replay-exit).
void RecBeginFrame();
// End of a loop pass: snapshot when due, fingerprint, the ring and the file; in a replay the
// comparison with the recorded frame.
void RecEndFrame(ScriptHost* host);
// At exit: the --record file gets its last bytes. Returns whether a replay under --replay-exit
// diverged (the process then ends with exit status 1).
bool RecEndSession();
// The elapsed time UI_Loop gets, and the frame's seconds (recorded or replayed).
void RecElapsed(int* ms, int64_t* micro);
// Whether a replay has diverged (for the exit status under --replay-exit).
bool RecReplayDiverged();

// ----- Events and restarts -----
// Phases of a pass at which events reach the scripts: the window step's key listener (before
// the drawing) and the frame's input dispatch (after it).
enum RecPhase : uint8_t { kRecPhaseKeys = 1, kRecPhaseInput = 2 };
// Records an event about to be handed to an entry point.
void RecEvent(RecPhase phase, const char* entry_point, const ScriptArg* args, size_t nargs);
// Replay: hands the scripts the recorded events of that phase that come next.
void RecDeliverEvents(ScriptHost* host, RecPhase phase);
// Whether the scripts' render runs in this pass: always while recording (which notes that it
// did); in a replay, when the recorded run drew this frame too (a window that was minimised or
// closed then drew nothing).
bool RecDraws();
// Records the restart (or error-screen answer) the pass makes; in a replay, returns the recorded
// one in place of what the player did.
RecRestart RecRestartPoint(RecRestart live);

// ----- Values from outside the scripts -----
// Each returns the value the scripts are to see: the real one while recording (which it
// records), the recorded one in a replay.
bool RecBool(RecSource source, bool value);
int RecInt(RecSource source, int value);
double RecNumber(RecSource source, double value);
// A text or nothing (present false).
bool RecText(RecSource source, std::string* text, bool present);
// A value the engine does not replay (os.clock, os.time): recorded, and in a replay compared;
// a different value is a divergence.
double RecWatched(RecSource source, double value);

// ----- The fingerprint -----
void RecMixDraw(double r);
void RecMixCall(const char* entry_point);

// ----- Failures -----
// The scripts failed in this pass (either failure road). In a replay: says whether the recorded
// run failed at the same frame. Under --watch it keeps the recording that led to the failure.
void RecNoteFailure();
// The recording kept by the last failure (--watch's error screen) written to a new file in the
// working directory; false with the reason in *path when there is none or it cannot be written.
bool RecSaveFailureRecording(std::string* path);
// The crash road, with async-signal-safe calls only: the --record file gets what it has not got
// yet and the frame in progress; then the ring (with that frame) goes to dump_path + ".replay".
// RecWriteCrashReplay returns the path written, or null.
void RecCrashFlushFile();
const char* RecWriteCrashReplay(const char* dump_path);

// ----- The format (for tests and the fuzz target) -----
struct RecordingFrame {
  uint64_t number = 0;
  size_t items = 0, items_length = 0;  // offset and length in Recording::bytes
  bool partial = false;                 // the frame in which the recorded run failed
  uint64_t draws = 0;
  uint32_t hash = 0;
};
struct Recording {
  std::string bytes;
  uint32_t version = 0;
  int screen_width = 0, screen_height = 0;
  std::vector<std::string> args;
  uint32_t random_seed = 0;
  uint32_t script_hash = 0;
  bool watch = false;
  // A ring that starts at a snapshot: the state handed over and the random generator then.
  bool from_snapshot = false;
  std::string snapshot_state;
  uint32_t snapshot_seed = 0;
  uint64_t snapshot_draws = 0;
  std::vector<RecordingFrame> frames;
};
extern const uint32_t kRecordingVersion;
// Reads and checks a whole recording; on a bad one returns false with the reason.
bool ParseRecording(const std::string& bytes, Recording* out, std::string* error);
