/*
 * Records a session's outside inputs as per-frame byte records, and replays them in place of the
 * live values while checking that the scripts behave as they did when recorded. While recording,
 * each input is encoded as a tagged item, appended to gItems and folded into the running hash
 * gHash. Inputs here are events, queried values, the loop's time, restarts, renders and snapshot
 * hashes. RecEndFrame wraps the items into an 'F' record and adds it to the file buffer and to the
 * in-memory ring of segments. For a replay, ParseRecording validates the whole file once,
 * LoadFrame points gCursor at one frame's items, and each Rec call takes the next item, so the
 * calls must come in exactly the recorded order. The crash functions write the header, the ring
 * and the partial frame using only writes and close.
 */
#include "record.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "Brix/Base.h"
#include "Brix/BrixWindow.h"
#include "Brix/OsSdl.h"
#include "args.h"
#include "core.h"
#include "core_texture.h"
#include "debug.h"
#include "os.h"
#include "parse.h"
#include "util.h"
#include "script_globals.h"
#include "script_host.h"
#include "watch.h"

RecMode gRecMode = RecMode::kOff;
// This version is written into every header, and it is the highest version ParseRecording accepts.
const uint32_t kRecordingVersion = 1;

namespace {
std::string gRecordPath;
int gRecordSource = 0;
const OptionDeclaration gRecordOption("record", &gRecordPath, &gRecordSource, std::string(""),
                                      "Record the whole session to this file (see the scripting reference)");
std::string gReplayPath;
int gReplaySource = 0;
const OptionDeclaration gReplayOption("replay", &gReplayPath, &gReplaySource, std::string(""),
                                      "Replay a recording in place of the real input and clock");
// A value of zero or below turns off pacing in RecBeginFrame, and it also makes LoadReplay switch
// off vsync and the frame cap.
float gReplaySpeed = 0;
int gReplaySpeedSource = 0;
const OptionDeclaration gReplaySpeedOption("replay_speed", &gReplaySpeed, &gReplaySpeedSource, 0.0f,
                                           "Replay at this many times the recorded speed (0: as fast as it draws)");
bool gReplayExit = false;
int gReplayExitSource = 0;
const OptionDeclaration gReplayExitOption("replay_exit", &gReplayExit, &gReplayExitSource, false,
                                          "Close the window when a replay ends instead of handing over to the player");
// TrimRing keeps at least this many seconds of segments; RecStartSession turns the ring off when
// the value is 0 or below.
int gRingSeconds = 60;
int gRingSecondsSource = 0;
const OptionDeclaration gRingSecondsOption("replay_ring_seconds", &gRingSeconds, &gRingSecondsSource, 60,
                                           "Seconds of play kept in memory for the crash road's replay (0: none)");
// Snapshots call the scripts' fuckshit between restarts, which a game does not expect unless it
// says so: off unless the game's settings (or the command line) turn them on.
int gSnapshotSeconds = 0;
int gSnapshotSecondsSource = 0;
const OptionDeclaration gSnapshotSecondsOption("replay_snapshot_seconds", &gSnapshotSeconds, &gSnapshotSecondsSource,
                                               0, "Seconds between the ring's snapshots of the scripts' state (0: none)");

std::string gShotFrames;
int gShotFramesSource = 0;
const OptionDeclaration gShotFramesOption("shot_frames", &gShotFrames, &gShotFramesSource, std::string(""),
                                          "Screenshots frame-N.png of these frames (N,N,...) in the working directory");
// Frame numbers parsed from shot_frames; RecBeginFrame takes a screenshot of each frame whose
// number matches one of them.
std::vector<uint64_t> gShots;

// Every recording begins with these eight bytes, and ParseRecording rejects any file that does
// not.
const char kMagic[8] = {'V', 'E', 'X', 'R', 'E', 'C', '\r', '\n'};
// A ring that cannot be cut at a snapshot (scripts without fuckshit) is dropped beyond this.
const size_t kRingByteCap = 32u << 20;
// FlushFile writes the pending bytes only once this much has gathered, unless it is told to write
// everything.
const size_t kFileChunk = 64u << 10;

// ----- Encoding -----
void PutVar(std::string* s, uint64_t v) {
  while (v >= 0x80) {
    s->push_back((char)(v | 0x80));
    v >>= 7;
  }
  s->push_back((char)v);
}
// Little-endian whatever the host's byte order is, which is what Reader::U32 expects.
void PutU32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back((char)(v >> (8 * i)));
}
// Stores the double's exact bit pattern, little-endian, so a replay gets back the identical value.
void PutF64(std::string* s, double d) {
  uint64_t v;
  memcpy(&v, &d, 8);
  for (int i = 0; i < 8; ++i) s->push_back((char)(v >> (8 * i)));
}
void PutStr(std::string* s, const char* data, size_t n) {
  PutVar(s, n);
  s->append(data, n);
}
// Maps signed values to unsigned ones so that small magnitudes stay short as varints: 0→0, -1→1,
// 1→2, -2→3.
uint64_t ZigZag(int64_t v) { return ((uint64_t)v << 1) ^ (uint64_t)(v >> 63); }
int64_t UnZigZag(uint64_t v) { return (int64_t)(v >> 1) ^ -(int64_t)(v & 1); }

// A bounded cursor over [p, end): each read returns false rather than read past end.
struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  bool Byte(uint8_t* b) {
    if (p >= end) return false;
    *b = *p++;
    return true;
  }
  bool Var(uint64_t* v) {
    *v = 0;
    // A varint is at most ten bytes long (shifts 0 to 63); if a tenth byte still has its high bit
    // set, the read fails.
    for (int shift = 0; shift < 64; shift += 7) {
      uint8_t b;
      if (!Byte(&b)) return false;
      *v |= (uint64_t)(b & 0x7f) << shift;
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  bool U32(uint32_t* v) {
    if (end - p < 4) return false;
    *v = 0;
    for (int i = 0; i < 4; ++i) *v |= (uint32_t)p[i] << (8 * i);
    p += 4;
    return true;
  }
  bool F64(double* d) {
    if (end - p < 8) return false;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= (uint64_t)p[i] << (8 * i);
    memcpy(d, &v, 8);
    p += 8;
    return true;
  }
  bool Str(std::string* s) {
    uint64_t n;
    // The length is checked against the bytes left before anything is copied, so a damaged length
    // cannot read past end.
    if (!Var(&n) || n > (uint64_t)(end - p)) return false;
    s->assign((const char*)p, (size_t)n);
    p += n;
    return true;
  }
};

// One FNV-1a step over the bytes: xor each byte in, then multiply by the 32-bit prime; passing the
// previous h chains calls together.
uint32_t Fnv(uint32_t h, const void* data, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 16777619u;
  return h;
}
const uint32_t kFnvStart = 2166136261u;

// Item tags inside a frame.
enum : uint8_t {
  // Items inside a frame are tagged with printable letters.
  kItemEvent = 'E', kItemValue = 'V', kItemWatched = 'W', kItemTime = 'T', kItemRestart = 'R', kItemSnapshot = 'N',
  kItemDrawn = 'D'
};
// These tags tell what kind of payload follows a value item's head.
enum : uint8_t { kValNil = 0, kValFalse = 1, kValTrue = 2, kValInt = 3, kValNumber = 4, kValText = 5 };

// Walks one item; false when it is malformed. Fills what the replay needs of it.
struct Item {
  uint8_t tag = 0;
  uint8_t source = 0, type = 0, phase = 0;
  int64_t integer = 0;
  uint64_t micro = 0;
  double number = 0;
  std::string text;
  uint32_t hash = 0;
  std::vector<ScriptArg> args;
};
// The same parser is used for ParseRecording's validation, for Peek and for Take, so every frame
// that passed validation is read the same way later.
bool ReadItem(Reader* r, Item* item) {
  if (!r->Byte(&item->tag)) return false;
  uint64_t v;
  switch (item->tag) {
    case kItemEvent: {
      if (!r->Byte(&item->phase) || (item->phase != kRecPhaseKeys && item->phase != kRecPhaseInput)) return false;
      // An event carries at most 32 arguments, and each one is tagged 0 for a number or 1 for
      // text.
      if (!r->Str(&item->text) || !r->Var(&v) || v > 32) return false;
      item->args.clear();
      for (uint64_t i = 0; i < v; ++i) {
        uint8_t kind;
        if (!r->Byte(&kind)) return false;
        if (kind == 0) {
          double d;
          if (!r->F64(&d)) return false;
          item->args.emplace_back(d);
        } else if (kind == 1) {
          std::string s;
          if (!r->Str(&s)) return false;
          item->args.emplace_back(s);
        } else {
          return false;
        }
      }
      return true;
    }
    case kItemValue:
      // Source 0 is the "?" placeholder and kEnd lies past the names table, so both are rejected.
      if (!r->Byte(&item->source) || item->source == 0 || item->source >= (uint8_t)RecSource::kEnd) return false;
      if (!r->Byte(&item->type)) return false;
      switch (item->type) {
        case kValNil: case kValFalse: case kValTrue: return true;
        case kValInt: if (!r->Var(&v)) return false; item->integer = UnZigZag(v); return true;
        case kValNumber: return r->F64(&item->number);
        case kValText: return r->Str(&item->text);
        default: return false;
      }
    case kItemWatched:
      if (!r->Byte(&item->source) || item->source == 0 || item->source >= (uint8_t)RecSource::kEnd) return false;
      return r->F64(&item->number);
    case kItemTime:
      // Two varints: the zigzagged milliseconds followed by the microseconds, the order in which
      // RecElapsed writes them.
      if (!r->Var(&v) || !r->Var(&item->micro)) return false;
      item->integer = UnZigZag(v);
      return true;
    case kItemRestart:
      // Only type values 1 to 3 are accepted.
      return r->Byte(&item->type) && item->type >= 1 && item->type <= 3;
    case kItemSnapshot:
      return r->U32(&item->hash);
    case kItemDrawn:
      return true;
    default:
      return false;
  }
}

// Names the recorded item in divergence messages.
std::string DescribeItem(const Item& item) {
  switch (item.tag) {
    case kItemEvent: return "the event " + item.text;
    case kItemValue: case kItemWatched: return RecSourceName((RecSource)item.source);
    case kItemTime: return "UI_Loop's time";
    case kItemRestart: return "a restart";
    case kItemSnapshot: return "a snapshot";
    case kItemDrawn: return "render";
  }
  return "?";
}

// ----- The recording side -----
struct Segment {
  std::string bytes;  // a snapshot record (unless the session's start), then frame records
  // The milliseconds of play that this segment's frames cover, summed from gFrameMs; TrimRing uses
  // it to drop whole segments.
  int64_t ms = 0;
};
// The segments, oldest first; gRingBytes and gRingMs are running totals that StartSegment,
// RecEndFrame and TrimRing keep in step with them.
std::deque<Segment> gRing;
size_t gRingBytes = 0;
int64_t gRingMs = 0;
bool gRingOn = false;
// Holds the magic, the version and the length-prefixed header body; it is placed first in the file
// and in every ring dump.
std::string gHeader;
std::string gItems;  // the frame in progress
// The hash of this frame's item bytes, plus the draws and entry points mixed into it; it is reset
// at each frame's start.
uint32_t gHash = kFnvStart;
uint64_t gDraws = 0;
uint64_t gFrame = 0;
// This frame's milliseconds, taken from the last time item; RecEndFrame adds them to the segment
// and to the ring total.
int64_t gFrameMs = 0;
int64_t gSinceSnapshotMs = 0;
int gFileFd = -1;
std::string gFilePending;
// The ring plus the partial frame, captured when the failure happened and saved when
// RecSaveFailureRecording is called.
std::string gFailureRecording;
bool gSnapshotFailedSaid = false;
// The crash road writes the ring only from the main thread, which is the one that changes it,
// and not while it is in the middle of a change: another thread's fault, or a fault inside the
// recording code, leaves the ring out rather than write torn bytes.
pthread_t gMainThread;
// The depth of ring changes in progress on the main thread; the crash road reads it to avoid
// writing half-changed bytes.
volatile sig_atomic_t gRingBusy = 0;
struct RingChange {
  RingChange() { gRingBusy = gRingBusy + 1; }
  ~RingChange() { gRingBusy = gRingBusy - 1; }
};
bool RingWritableOnCrash() { return gRecMode == RecMode::kRecord && !gRingBusy && pthread_equal(pthread_self(), gMainThread); }

// ----- The replay side -----
Recording gRec;
// The index into gRec.frames of the frame being replayed.
size_t gFrameIndex = 0;
// Reads the current frame's items; once p reaches end, every recorded call of the frame has been
// taken.
Reader gCursor{nullptr, nullptr};
// Set while live calls must leave the recording untouched: during a start that stands for a
// snapshot, and after a recorded failure.
bool gPassThrough = false;
bool gDiverged = false;
bool gFailedThisFrame = false;
// The sum of the replayed milliseconds, which RecBeginFrame uses as the recorded time for pacing.
int64_t gReplayMs = 0;
int64_t gReplayStartMicro = 0;
// The argv handed back points into these strings, so they must stay alive for the whole session.
std::vector<std::string> gReplayArgs;
std::vector<char*> gReplayArgv;

// Regular files only (a FIFO would block the start), as every reader of the host's files.
uint32_t HashOfFile(const std::string& path) {
  std::string bytes;
  FileIdentity identity;
  bool exists = false;
  // A file that cannot be read is hashed as no bytes, on both the recording side and the replay
  // side.
  if (!ReadRegularFileWithIdentity(path, &bytes, &identity, kScriptFileLimit, &exists)) bytes.clear();
  return Fnv(kFnvStart, bytes.data(), bytes.size());
}

// Hashes the bytes before they join the frame, inside a RingChange because the crash dumps write
// gItems.
void Append(const std::string& item_bytes) {
  RingChange change;
  gHash = Fnv(gHash, item_bytes.data(), item_bytes.size());
  gItems += item_bytes;
}

// The item bytes are built in a scratch string, hashed and appended: the same bytes a replay
// hashes as it reads them.
std::string& Scratch() {
  // Every call clears this same string, so a caller must Append what it built before anything else
  // calls Scratch.
  static std::string s;
  s.clear();
  return s;
}

// A frame's record: its tag ('F', or 'P' for the frame in which the run failed), its number and
// its items; a whole frame ends with its fingerprint (the numbers drawn and the hash).
void AppendFrameRecord(std::string* out, uint8_t tag, bool complete) {
  out->push_back((char)tag);
  PutVar(out, gFrame);
  PutStr(out, gItems.data(), gItems.size());
  if (complete) {
    PutVar(out, gDraws);
    PutU32(out, gHash);
  }
}

// Writes 'S', the number of the frame that follows, the scripts' state, and the random generator's
// seed and draw count, so a replay can resume drawing from exactly that point.
std::string SnapshotRecord(uint64_t number, const std::string& state) {
  uint32_t seed = 0;
  uint64_t draws = 0;
  ScriptRandomGetState(&seed, &draws);
  std::string r("S");
  PutVar(&r, number);
  PutStr(&r, state.data(), state.size());
  PutU32(&r, seed);
  PutVar(&r, draws);
  return r;
}

// If a write fails, the file is closed and recording to it stops; the pending bytes are cleared in
// either case.
void FlushFile(bool all) {
  if (gFileFd < 0 || gFilePending.empty() || (!all && gFilePending.size() < kFileChunk)) return;
  if (!WriteFully(gFileFd, gFilePending.data(), gFilePending.size())) {
    LOG("Recording to %s stopped: the file cannot be written", gRecordPath.c_str());
    close(gFileFd);
    gFileFd = -1;
  }
  gFilePending.clear();
}

// Segments are dropped by age first. Example: with 60 s kept and segments of 30, 30 and 30 s, the
// oldest is dropped because 90−30 ≥ 60, and the next is kept because 60−30 < 60. The last segment,
// which receives new frames, is never dropped here.
void TrimRing() {
  const int64_t keep_ms = (int64_t)gRingSeconds * 1000;
  while (gRing.size() > 1 && gRingMs - gRing.front().ms >= keep_ms) {
    gRingMs -= gRing.front().ms;
    gRingBytes -= gRing.front().bytes.size();
    gRing.pop_front();
  }
  // Then segments are dropped by size until the total is at or below the cap.
  while (gRing.size() > 1 && gRingBytes > kRingByteCap) {
    gRingMs -= gRing.front().ms;
    gRingBytes -= gRing.front().bytes.size();
    gRing.pop_front();
  }
  // A single segment larger than the cap cannot be cut any further, so the ring is switched off
  // for the rest of the session.
  if (gRingBytes > kRingByteCap) {
    LOG("Replay ring dropped: %zu bytes without a snapshot to start at (the scripts hand over no state)", gRingBytes);
    gRing.clear();
    gRingBytes = 0;
    gRingMs = 0;
    gRingOn = false;
  }
}

// A segment opens with a snapshot record, or with nothing at the session's start, and with zero
// milliseconds; RecEndFrame then appends frames to it.
void StartSegment(const std::string& snapshot_record) {
  gRing.emplace_back();
  gRing.back().bytes = snapshot_record;
  gRingBytes += snapshot_record.size();
}

// The ring and the frame in progress as one recording (the failing frame marked partial).
std::string RingWithPartialFrame() {
  std::string out = gHeader;
  for (const Segment& s : gRing) out += s.bytes;
  AppendFrameRecord(&out, 'P', false);
  return out;
}

// ----- Replay -----
void Diverge(const std::string& what) {
  if (gDiverged) return;
  gDiverged = true;
  LOG("Replay: diverged at frame %" PRIu64 ": %s", gFrame, what.c_str());
  gRecMode = RecMode::kOff;
  if (gReplayExit) RequestExit();
  else LOG("Replay: stopped; the player has control");
}

// The next item of the frame when it has that tag (and source); a divergence otherwise.
bool Take(uint8_t tag, RecSource source, Item* item, const char* what) {
  if (gCursor.p >= gCursor.end) {
    Diverge(std::string("the scripts asked for ") + what + " beyond the frame's recorded calls");
    return false;
  }
  const uint8_t* at = gCursor.p;
  ReadItem(&gCursor, item);  // checked when the file was read
  if (item->tag != tag || (source != RecSource::kEnd && item->source != (uint8_t)source)) {
    // On a mismatch the cursor is put back, so the item is not consumed.
    gCursor.p = at;
    Diverge(std::string("the scripts asked for ") + what + " where the recording has " + DescribeItem(*item));
    return false;
  }
  // Hashes the bytes just read, exactly as Append hashed them while recording, so the two frame
  // hashes can be compared.
  gHash = Fnv(gHash, at, gCursor.p - at);
  return true;
}

// Reads from a copy of the cursor, so the item stays in place for Take.
bool Peek(Item* item) {
  if (gCursor.p >= gCursor.end) return false;
  Reader r = gCursor;
  return ReadItem(&r, item);
}

// A RecordingFrame's offsets are relative to gRec.bytes, so those bytes must stay unchanged while
// the replay runs.
void LoadFrame() {
  const RecordingFrame& f = gRec.frames[gFrameIndex];
  const uint8_t* base = reinterpret_cast<const uint8_t*>(gRec.bytes.data());
  gCursor = Reader{base + f.items, base + f.items + f.items_length};
  gFrame = f.number;
  gHash = kFnvStart;
  gDraws = 0;
  gFailedThisFrame = false;
}

void EndReplay() {
  LOG("Replay: the recording ends after frame %" PRIu64 "; %s", gFrame,
      gReplayExit ? "closing the window" : "the player has control");
  gRecMode = RecMode::kOff;
  // The frame count carries on past the last recorded frame, as RecEndFrame does when recording is
  // off.
  ++gFrame;
  if (gReplayExit) window()->Destroy();
}

[[noreturn]] void RefuseRecording(const std::string& why) {
  LOG("Replay: cannot replay %s: %s", gReplayPath.c_str(), why.c_str());
  fflush(stderr);
  // Nothing of the game has run: the window, sound and input go with the process.
  _exit(1);
}

// The process exits on a file that cannot be read or parsed; differences in screen size, script or
// --watch are only logged.
void LoadReplay(int* argc, char*** argv, int w, int h, std::string* start_state) {
  static const FileSizeLimit kRecordingLimit = {1 << 30, "recording"};
  std::string bytes, error;
  FileIdentity identity;
  bool exists = false;
  if (!ReadRegularFileWithIdentity(gReplayPath, &bytes, &identity, kRecordingLimit, &exists))
    RefuseRecording(exists ? "the file cannot be read" : "the file cannot be opened (no regular file there)");
  if (!ParseRecording(bytes, &gRec, &error)) RefuseRecording(error);
  if (gRec.screen_width != w || gRec.screen_height != h)
    LOG("Replay: recorded at %dx%d, replayed at %dx%d", gRec.screen_width, gRec.screen_height, w, h);
  if (gRec.script_hash != HashOfFile("data/wrap.lua"))
    LOG("Replay: data/wrap.lua differs from the recorded game's; replaying against it");
  if (gRec.watch != ScriptWatchIsOn())
    LOG("Replay: recorded %s --watch, replayed %s it", gRec.watch ? "with" : "without",
        ScriptWatchIsOn() ? "with" : "without");
  gReplayArgs = gRec.args;
  // Each &a[0] points into gReplayArgs; a null entry ends the array, as it does in a main argv.
  for (std::string& a : gReplayArgs) gReplayArgv.push_back(&a[0]);
  gReplayArgv.push_back(nullptr);
  *argc = (int)gReplayArgs.size();
  *argv = gReplayArgv.data();
  LOG("Replay: %s, %zu frames from %s", gReplayPath.c_str(), gRec.frames.size(),
      gRec.from_snapshot ? StringPrintf("a snapshot at frame %" PRIu64, gRec.frames[0].number).c_str()
                         : "the session's start");
  gRecMode = RecMode::kReplay;
  // From a snapshot, the scripts' start runs in pass-through and RecAfterStart later restores the
  // random state and loads the first frame. From the session's start, the recorded seed with zero
  // draws is set now.
  if (gRec.from_snapshot) {
    *start_state = gRec.snapshot_state;
    gPassThrough = true;  // the start that stands for the snapshot's is not in the recording
  } else {
    ScriptRandomSetState(gRec.random_seed, 0);
    LoadFrame();
  }
  // As fast as it draws: no waiting for the display.
  if (gReplaySpeed <= 0) {
    window()->SetVSync(false);
    window()->SetFrameRateCap(0);
  }
  // The origin for RecBeginFrame's pacing.
  gReplayStartMicro = system()->GetTimeMicro();
}

// Replay's end of frame: the snapshot the recorded run took here, then the comparison.
void CheckReplayedFrame(ScriptHost* host) {
  Item item;
  if (Peek(&item) && item.tag == kItemSnapshot) {
    // In the recorded order: the scripts' fuckshit, then the item.
    std::string state;
    // The state is asked for only while the scripts run, and a request that fails counts as a
    // mismatch.
    const bool taken = host->running() && host->SnapshotState(&state);
    Take(kItemSnapshot, RecSource::kEnd, &item, "a snapshot");
    if (!taken || Fnv(kFnvStart, state.data(), state.size()) != item.hash)
      return Diverge("the state the scripts hand over (fuckshit) differs from the recorded one");
  }
  // Diverge, just above, may already have ended the replay.
  if (gRecMode != RecMode::kReplay) return;
  const RecordingFrame& f = gRec.frames[gFrameIndex];
  // A partial frame has no fingerprint, so the only thing checked is that the failure happened
  // again.
  if (f.partial) {
    if (!gFailedThisFrame) Diverge("the recorded run failed in this frame; the replay did not");
    return;
  }
  // Items left over mean the scripts skipped calls that the recorded run made.
  if (Peek(&item)) return Diverge("the scripts made fewer engine calls than recorded (next: " + DescribeItem(item) + ")");
  if (gDraws != f.draws)
    return Diverge(StringPrintf("the scripts drew %" PRIu64 " random numbers, the recording %" PRIu64, gDraws, f.draws));
  if (gHash != f.hash) Diverge("the random numbers drawn or the engine calls made differ from the recording");
}

void AdvanceReplay() {
  if (gRecMode != RecMode::kReplay) return;
  // The last frame has been checked, so the replay ends here and does not load another frame.
  if (++gFrameIndex >= gRec.frames.size()) return EndReplay();
  LoadFrame();
}
}  // namespace

// The static_assert keeps this table in step with RecSource, and any value out of range gives "?".
const char* RecSourceName(RecSource source) {
  static const char* const kNames[] = {
      "?", "GetMouseX", "GetMouseY", "IsKeyDownFrame", "WasKeyPressed_Frame", "Key_IsDown", "Key_WasPressed",
      "Gamepad_Count", "Gamepad_Name", "Gamepad_IsDown", "Gamepad_WasPressed", "Gamepad_Axis", "Gamepad_Rumble",
      "Joystick_Count", "Joystick_Name", "Joystick_Counts", "Joystick_IsDown", "Joystick_Axis", "Joystick_Hat",
      "GetTime", "Window_IsFullscreen", "Window_GetDesktopSize", "Window_HasFocus", "Window_SetFullscreen",
      "GetSaveDirectory", "Save_Write", "Save_Read", "Save_List", "Save_Remove", "GetConfigDirectory",
      "GetDesktopDirectory", "ScreenshotTo", "os.clock", "os.time", "os.date"};
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == (size_t)RecSource::kEnd, "one name per source");
  return (size_t)source < (size_t)RecSource::kEnd ? kNames[(size_t)source] : "?";
}

// ----- The format -----
bool ParseRecording(const std::string& bytes, Recording* out, std::string* error) {
  *out = Recording();
  // The frames store offsets into this copy, and the replay reads its items from it.
  out->bytes = bytes;
  const uint8_t* base = reinterpret_cast<const uint8_t*>(out->bytes.data());
  Reader r{base, base + out->bytes.size()};
  auto fail = [&](const std::string& why) {
    *error = why;
    return false;
  };
  if (bytes.size() < sizeof(kMagic) || memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0)
    return fail("not a VEX recording (it does not begin as one)");
  r.p += sizeof(kMagic);
  if (!r.U32(&out->version)) return fail("the file ends inside its header");
  if (out->version == 0 || out->version > kRecordingVersion)
    return fail(StringPrintf("it is a recording of format version %u; this host reads version %u", out->version,
                             kRecordingVersion));
  uint64_t header_length, w, h, nargs;
  // The header body is length-prefixed and read through its own Reader, so its fields cannot run
  // into the records; any bytes after the known fields are skipped.
  if (!r.Var(&header_length) || header_length > (uint64_t)(r.end - r.p)) return fail("the file ends inside its header");
  Reader hr{r.p, r.p + header_length};
  r.p += header_length;
  if (!hr.Var(&w) || !hr.Var(&h) || w > 65536 || h > 65536 || !hr.Var(&nargs) || nargs > 4096)
    return fail("its header is damaged");
  out->screen_width = (int)w;
  out->screen_height = (int)h;
  for (uint64_t i = 0; i < nargs; ++i) {
    std::string a;
    // An argument containing a NUL could not be handed back as a C string.
    if (!hr.Str(&a) || a.find('\0') != std::string::npos) return fail("its header is damaged");
    out->args.push_back(a);
  }
  uint8_t watch;
  if (!hr.U32(&out->random_seed) || !hr.U32(&out->script_hash) || !hr.Byte(&watch)) return fail("its header is damaged");
  out->watch = watch != 0;
  // The frame number expected next: a leading snapshot sets it, and otherwise it starts at 0.
  uint64_t next = 0;
  bool any = false;
  while (r.p < r.end) {
    const size_t at = r.p - base;
    uint8_t tag;
    uint64_t number;
    // This read cannot fail, since the loop runs only while bytes are left.
    r.Byte(&tag);
    // A 'P' frame must be the last record.
    if (!out->frames.empty() && out->frames.back().partial)
      return fail(StringPrintf("a record follows the failing frame (byte %zu)", at));
    if (tag == 'S') {
      std::string state;
      uint32_t seed;
      uint64_t draws;
      if (!r.Var(&number) || !r.Str(&state) || !r.U32(&seed) || !r.Var(&draws))
        return fail(StringPrintf("the file ends inside a snapshot (byte %zu)", at));
      // Only a snapshot that comes before everything else sets the start; a later one must carry
      // the number of the frame that follows it, and is otherwise skipped.
      if (!any) {
        out->from_snapshot = true;
        out->snapshot_state = state;
        out->snapshot_seed = seed;
        out->snapshot_draws = draws;
        next = number;
      } else if (number != next) {
        return fail(StringPrintf("a snapshot at byte %zu is out of order", at));
      }
      any = true;
      continue;
    }
    if (tag != 'F' && tag != 'P') return fail(StringPrintf("unknown record at byte %zu", at));
    RecordingFrame f;
    f.partial = tag == 'P';
    uint64_t length;
    if (!r.Var(&number) || !r.Var(&length) || length > (uint64_t)(r.end - r.p))
      return fail(StringPrintf("the file ends inside frame %" PRIu64, next));
    if (number != next) return fail(StringPrintf("frame %" PRIu64 " comes where frame %" PRIu64 " should", number, next));
    f.number = number;
    // The position of the items within out->bytes, which LoadFrame adds to the base pointer.
    f.items = r.p - base;
    f.items_length = (size_t)length;
    Reader items{r.p, r.p + length};
    r.p += length;
    Item item;
    // Every item is parsed now, which lets Take skip checking ReadItem's result.
    while (items.p < items.end)
      if (!ReadItem(&items, &item)) return fail(StringPrintf("frame %" PRIu64 " is damaged", number));
    if (!f.partial && (!r.Var(&f.draws) || !r.U32(&f.hash)))
      return fail(StringPrintf("the file ends inside frame %" PRIu64, number));
    out->frames.push_back(f);
    any = true;
    ++next;
  }
  if (out->frames.empty()) return fail("it holds no frames");
  return true;
}

// ----- Session -----
void RecStartSession(int* argc, char*** argv, int w, int h, std::string* start_state) {
  // Runs once before the scripts start. A replay replaces argc and argv and may fill *start_state
  // with a snapshot.
  start_state->clear();
  // The recording thread; the crash road writes only from this thread.
  gMainThread = pthread_self();
  // gShotFrames is a std::string, so the overload that yields no empty tokens is used: "3,,7"
  // gives frames 3 and 7.
  for (const std::string& n : Tokenize(gShotFrames, ", ")) gShots.push_back(strtoull(n.c_str(), nullptr, 10));
  if (!gReplayPath.empty()) {
    if (!gRecordPath.empty()) LOG("Replay: --record is not used during a replay");
    return LoadReplay(argc, argv, w, h, start_state);
  }
  // The header is the magic and version, then a length-prefixed body holding the size, the argv
  // strings, the seed, the script hash and the watch flag, in the order ParseRecording reads them.
  gHeader.assign(kMagic, sizeof(kMagic));
  PutU32(&gHeader, kRecordingVersion);
  std::string header;
  PutVar(&header, (uint64_t)w);
  PutVar(&header, (uint64_t)h);
  PutVar(&header, (uint64_t)*argc);
  for (int i = 0; i < *argc; ++i) PutStr(&header, (*argv)[i], strlen((*argv)[i]));
  uint32_t seed = 0;
  uint64_t draws = 0;
  ScriptRandomGetState(&seed, &draws);
  PutU32(&header, seed);
  PutU32(&header, HashOfFile("data/wrap.lua"));
  header.push_back(ScriptWatchIsOn() ? 1 : 0);
  PutStr(&gHeader, header.data(), header.size());
  if (!gRecordPath.empty()) {
    gFileFd = OsCreateFileFd(gRecordPath.c_str(), false);
    if (gFileFd < 0) LOG("Recording: cannot create %s: %s", gRecordPath.c_str(), strerror(errno));
    else {
      gFilePending = gHeader;
      LOG("Recording the session to %s", gRecordPath.c_str());
    }
  }
  // The first segment has no snapshot record, and stands for the session's start.
  gRingOn = gRingSeconds > 0;
  if (gRingOn) StartSegment("");
  // With neither a ring nor a file, the mode stays off and no Rec call records anything.
  if (gRingOn || gFileFd >= 0) gRecMode = RecMode::kRecord;
  gItems.reserve(4096);
}

// Runs once the scripts' start has finished. In a snapshot replay it ends pass-through; otherwise
// the start counts as a frame that RecEndFrame ends.
void RecAfterStart(ScriptHost* host) {
  if (gRecMode == RecMode::kReplay && gPassThrough) {
    gPassThrough = false;
    ScriptRandomSetState(gRec.snapshot_seed, gRec.snapshot_draws);
    LoadFrame();
    return;
  }
  RecEndFrame(host);
}

void RecBeginFrame() {
  for (uint64_t shot : gShots)
    if (shot == gFrame) ScreenshotTo(StringPrintf("frame-%" PRIu64 ".png", gFrame));
  if (gRecMode != RecMode::kReplay || gReplaySpeed <= 0) return;
  // At recorded speed (or a multiple): wait until the recorded time so far has passed.
  const int64_t due = gReplayStartMicro + (int64_t)((double)gReplayMs * 1000.0 / gReplaySpeed);
  const int64_t now = system()->GetTimeMicro();
  // Sleeps at most one second for each frame.
  if (due > now) usleep((useconds_t)std::min<int64_t>(due - now, 1000000));
}

void RecEndFrame(ScriptHost* host) {
  if (gRecMode == RecMode::kOff) {
    ++gFrame;
    return;
  }
  if (gRecMode == RecMode::kReplay) {
    CheckReplayedFrame(host);
    return AdvanceReplay();
  }
  // gFrameMs holds this frame's time, set by RecElapsed.
  gSinceSnapshotMs += gFrameMs;
  std::string snapshot;
  bool snapshot_taken = false;
  if (gSnapshotSeconds > 0 && gSinceSnapshotMs >= (int64_t)gSnapshotSeconds * 1000 && host->running() &&
      !host->ShowsErrorScreen()) {
    gSinceSnapshotMs = 0;
    if (host->SnapshotState(&snapshot)) {
      snapshot_taken = true;
      std::string& s = Scratch();
      // Only the hash goes into the frame; the state itself goes into the 'S' record written after
      // the frame.
      s.push_back((char)kItemSnapshot);
      PutU32(&s, Fnv(kFnvStart, snapshot.data(), snapshot.size()));
      Append(s);
    } else if (!gSnapshotFailedSaid) {
      gSnapshotFailedSaid = true;
      LOG("Replay ring: the scripts hand over no state (fuckshit), so the ring cannot start after the session's start");
    }
  }
  // Covers the ring and gItems changes below, so the crash road will not write them half-done.
  RingChange change;
  if (gFileFd >= 0) {
    AppendFrameRecord(&gFilePending, 'F', true);
    FlushFile(false);
  }
  if (gRingOn) {
    Segment& segment = gRing.back();
    const size_t before = segment.bytes.size();
    AppendFrameRecord(&segment.bytes, 'F', true);
    segment.ms += gFrameMs;
    gRingBytes += segment.bytes.size() - before;
    gRingMs += gFrameMs;
  }
  // The frame number advances before the snapshot record is built, so that record names the frame
  // after the one in which it was taken.
  ++gFrame;
  gItems.clear();
  gHash = kFnvStart;
  gDraws = 0;
  gFrameMs = 0;
  if (snapshot_taken) {
    const std::string s = SnapshotRecord(gFrame, snapshot);
    if (gFileFd >= 0) gFilePending += s;
    // The snapshot starts a new segment, so TrimRing can drop everything before it and a dump
    // still has a point to start from.
    if (gRingOn) StartSegment(s);
  }
  if (gRingOn) TrimRing();
}

bool RecEndSession() {
  // Every pending byte is written, whatever its size.
  FlushFile(true);
  if (gFileFd >= 0) {
    close(gFileFd);
    gFileFd = -1;
    LOG("Recording: %" PRIu64 " frames written to %s", gFrame, gRecordPath.c_str());
  }
  // True only when a replay diverged and replay_exit was set.
  return gDiverged && gReplayExit;
}

bool RecReplayDiverged() { return gDiverged; }

// Recording stores both values, writing a negative microsecond count as 0. A replay replaces both
// values with the recorded ones and adds the milliseconds to the pacing time.
void RecElapsed(int* ms, int64_t* micro) {
  if (gRecMode == RecMode::kRecord) {
    std::string& s = Scratch();
    s.push_back((char)kItemTime);
    PutVar(&s, ZigZag(*ms));
    PutVar(&s, (uint64_t)std::max<int64_t>(*micro, 0));
    Append(s);
    gFrameMs = *ms;
  } else if (gRecMode == RecMode::kReplay && !gPassThrough) {
    Item item;
    if (!Take(kItemTime, RecSource::kEnd, &item, "UI_Loop's time")) return;
    *ms = (int)item.integer;
    *micro = (int64_t)item.micro;
    gReplayMs += item.integer;
  }
}

// ----- Events -----
void RecEvent(RecPhase phase, const char* entry_point, const ScriptArg* args, size_t nargs) {
  // Only a recording stores events; a replay delivers them through RecDeliverEvents instead.
  if (gRecMode != RecMode::kRecord) return;
  std::string& s = Scratch();
  s.push_back((char)kItemEvent);
  s.push_back((char)phase);
  PutStr(&s, entry_point, strlen(entry_point));
  PutVar(&s, nargs);
  for (size_t i = 0; i < nargs; ++i) {
    if (args[i].is_number) {
      s.push_back(0);
      PutF64(&s, args[i].number);
    } else {
      s.push_back(1);
      PutStr(&s, args[i].text.data(), args[i].text.size());
    }
  }
  Append(s);
}

// Delivers this phase's recorded events in order, stopping at the first item that is not one of
// them; a call that fails goes down the reported failure road.
void RecDeliverEvents(ScriptHost* host, RecPhase phase) {
  Item item;
  while (gRecMode == RecMode::kReplay && !gPassThrough && host->running() && Peek(&item) &&
         item.tag == kItemEvent && item.phase == phase) {
    Take(kItemEvent, RecSource::kEnd, &item, "an event");
    if (!host->Call(item.text.c_str(), item.args.data(), item.args.size(), 0)) host->Fail(FailureRoad::kReported, item.text.c_str());
  }
}

// In a replay this returns false when the recording has no render item next, so the frame is drawn
// only if it was drawn in the recorded run.
bool RecDraws() {
  if (gRecMode == RecMode::kRecord) {
    std::string& s = Scratch();
    s.push_back((char)kItemDrawn);
    Append(s);
    return true;
  }
  if (gRecMode != RecMode::kReplay || gPassThrough) return true;
  Item item;
  if (!Peek(&item) || item.tag != kItemDrawn) return false;
  return Take(kItemDrawn, RecSource::kEnd, &item, "render");
}

// A replay ignores live and returns the recorded restart, or kNone when no restart item comes
// next.
RecRestart RecRestartPoint(RecRestart live) {
  if (gRecMode == RecMode::kRecord) {
    if (live != RecRestart::kNone) {
      std::string& s = Scratch();
      s.push_back((char)kItemRestart);
      s.push_back((char)live);
      Append(s);
    }
    return live;
  }
  if (gRecMode != RecMode::kReplay || gPassThrough) return live;
  Item item;
  if (!Peek(&item) || item.tag != kItemRestart) return RecRestart::kNone;
  Take(kItemRestart, RecSource::kEnd, &item, "a restart");
  return (RecRestart)item.type;
}

// ----- Values -----
namespace {
void PutValueHead(std::string* s, RecSource source, uint8_t type) {
  s->push_back((char)kItemValue);
  s->push_back((char)source);
  s->push_back((char)type);
}
// Replay: the next value, which must come from that source.
bool TakeValue(RecSource source, Item* item) {
  return !gPassThrough && Take(kItemValue, source, item, RecSourceName(source));
}
void WrongType(RecSource source) {
  Diverge(std::string(RecSourceName(source)) + " returned another kind of value than recorded");
}
}  // namespace

namespace {
// Records the value (put writes its payload after the head) or, in a replay, gives the recorded
// one (get reads it from the item, false when the item holds another kind of value).
template <typename T, typename Put, typename Get>
T RecordOrReplay(RecSource source, uint8_t type, T value, Put put, Get get) {
  if (gRecMode == RecMode::kRecord) {
    std::string& s = Scratch();
    PutValueHead(&s, source, type);
    put(&s);
    Append(s);
  } else if (gRecMode == RecMode::kReplay) {
    Item item;
    if (!TakeValue(source, &item)) return value;
    T out;
    if (get(item, &out)) return out;
    WrongType(source);
  }
  return value;
}
}  // namespace

bool RecBool(RecSource source, bool value) {
  // A bool has no payload: the type byte itself holds the value.
  return RecordOrReplay(source, value ? kValTrue : kValFalse, value, [](std::string*) {}, [](const Item& item, bool* out) {
    *out = item.type == kValTrue;
    return item.type == kValTrue || item.type == kValFalse;
  });
}

int RecInt(RecSource source, int value) {
  return RecordOrReplay(source, kValInt, value, [value](std::string* s) { PutVar(s, ZigZag(value)); },
                        [](const Item& item, int* out) {
                          *out = (int)item.integer;
                          return item.type == kValInt;
                        });
}

double RecNumber(RecSource source, double value) {
  return RecordOrReplay(source, kValNumber, value, [value](std::string* s) { PutF64(s, value); },
                        [](const Item& item, double* out) {
                          *out = item.number;
                          return item.type == kValNumber;
                        });
}

// An absent text is recorded as nil. In a replay, the recorded text is swapped into *text and the
// recorded presence is returned.
bool RecText(RecSource source, std::string* text, bool present) {
  if (gRecMode == RecMode::kRecord) {
    std::string& s = Scratch();
    PutValueHead(&s, source, present ? kValText : kValNil);
    if (present) PutStr(&s, text->data(), text->size());
    Append(s);
  } else if (gRecMode == RecMode::kReplay) {
    Item item;
    if (!TakeValue(source, &item)) return present;
    if (item.type == kValNil) return false;
    if (item.type == kValText) {
      text->swap(item.text);
      return true;
    }
    WrongType(source);
  }
  return present;
}

// Unlike the other values, the live value is kept during a replay; only a difference from the
// recording is reported.
double RecWatched(RecSource source, double value) {
  if (gRecMode == RecMode::kRecord) {
    std::string& s = Scratch();
    s.push_back((char)kItemWatched);
    s.push_back((char)source);
    PutF64(&s, value);
    Append(s);
  } else if (gRecMode == RecMode::kReplay && !gPassThrough) {
    Item item;
    if (Take(kItemWatched, source, &item, RecSourceName(source)) && item.number != value)
      Diverge(StringPrintf("%s returned %.17g where the recording has %.17g (a value from outside the engine: "
                           "see \"Staying replayable\" in the scripting reference)",
                           RecSourceName(source), value, item.number));
  }
  return value;
}

// ----- Fingerprint -----
void RecMixDraw(double r) {
  if (gRecMode == RecMode::kOff || gPassThrough) return;
  ++gDraws;
  gHash = Fnv(gHash, &r, sizeof(r));
}

// Mixes in the entry point's name, so calling other entry points changes the hash.
void RecMixCall(const char* entry_point) {
  if (gRecMode == RecMode::kOff || gPassThrough) return;
  gHash = Fnv(gHash, entry_point, strlen(entry_point));
}

// ----- Failures -----
void RecNoteFailure() {
  if (gRecMode == RecMode::kReplay && !gPassThrough) {
    gFailedThisFrame = true;
    // A failure in a frame that was recorded whole counts as a divergence.
    if (!gRec.frames[gFrameIndex].partial) return Diverge("the scripts failed; the recorded run did not");
    LOG("Replay: the scripts failed at frame %" PRIu64 ", as in the recorded run", gFrame);
    // What the failure road asks of the scripts now was recorded or not, depending on the road.
    gPassThrough = true;
    return;
  }
  // While recording, the failure recording is kept only when the ring is on and --watch is used.
  if (gRecMode == RecMode::kRecord && gRingOn && ScriptWatchIsOn()) gFailureRecording = RingWithPartialFrame();
}

bool RecSaveFailureRecording(std::string* path) {
  if (gFailureRecording.empty()) {
    *path = gRingOn ? "no failure recorded" : "the replay ring is off (replay_ring_seconds=0)";
    return false;
  }
  // Tries error-1.replay up to error-999.replay, moving past any name that already exists.
  for (int i = 1; i < 1000; ++i) {
    std::string candidate = StringPrintf("error-%d.replay", i);
    int fd = OsCreateFileFd(candidate.c_str(), true);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      *path = candidate + ": " + strerror(errno);
      return false;
    }
    const bool ok = WriteFully(fd, gFailureRecording.data(), gFailureRecording.size());
    if (close(fd) != 0 || !ok) {
      *path = candidate + ": cannot be written";
      return false;
    }
    *path = candidate;
    return true;
  }
  *path = "no free name error-N.replay in the working directory";
  return false;
}

// Only open/write/close on bytes that exist already: these run on the crash road.
namespace {
// The head of the failing frame's record ('P', its number, the items' length) in a fixed buffer.
size_t PartialFrameHead(char (&head)[32]) {
  // At most one tag byte plus two ten-byte varints, so the head fits in 32 bytes.
  size_t n = 0;
  uint8_t* h = reinterpret_cast<uint8_t*>(head);
  h[n++] = 'P';
  for (uint64_t v : {gFrame, (uint64_t)gItems.size()}) {
    while (v >= 0x80) {
      h[n++] = (uint8_t)(v | 0x80);
      v >>= 7;
    }
    h[n++] = (uint8_t)v;
  }
  return n;
}
}  // namespace

// Writes the pending bytes, then the failing frame as a 'P' record built from the current items,
// then closes the file.
void RecCrashFlushFile() {
  if (!RingWritableOnCrash() || gFileFd < 0) return;
  char head[32];
  const size_t head_length = PartialFrameHead(head);
  WriteFully(gFileFd, gFilePending.data(), gFilePending.size());
  WriteFully(gFileFd, head, head_length);
  WriteFully(gFileFd, gItems.data(), gItems.size());
  close(gFileFd);
  gFileFd = -1;
}

// Writes the header, the ring and the partial frame to the dump path with ".replay" appended, and
// returns that path, or null if nothing was written.
const char* RecWriteCrashReplay(const char* dump_path) {
  if (!RingWritableOnCrash() || !gRingOn || gRing.empty()) return nullptr;
  char head[32];
  const size_t head_length = PartialFrameHead(head);
  static char path[4200];
  static const char kSuffix[] = ".replay";
  const size_t n = strlen(dump_path);
  // sizeof(kSuffix) counts the terminating NUL, so the copied name stays terminated.
  if (n + sizeof(kSuffix) > sizeof(path)) return nullptr;
  memcpy(path, dump_path, n);
  memcpy(path + n, kSuffix, sizeof(kSuffix));
  int fd = OsCreateFileFd(path, false);
  if (fd < 0) return nullptr;
  bool ok = WriteFully(fd, gHeader.data(), gHeader.size());
  for (const Segment& s : gRing) ok = ok && WriteFully(fd, s.bytes.data(), s.bytes.size());
  ok = ok && WriteFully(fd, head, head_length) && WriteFully(fd, gItems.data(), gItems.size());
  if (close(fd) != 0) ok = false;
  return ok ? path : nullptr;
}
