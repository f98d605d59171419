// The performance bar: scoped timing segments (PerfScope) collected between two renderings
// of the Perfbar frame, drawn as coloured columns at the right edge of the window with a
// white marker where one sixtieth of a second ends.
#pragma once

#include <cstdint>
#include <vector>

#include "Brix/BrixFrameBase.h"

// Times are microseconds since the System was created. They stay integers until a span has been
// taken: a float of the absolute time loses whole microseconds after an hour.
struct PerfSegment {
  int64_t start = 0;
  int64_t end = 0;
  float red = 0, green = 0, blue = 0;
  int depth = 0;  // segments open when this one was opened
};

// Opens a segment on construction and closes it on destruction. Segments must nest: the
// one closed is always the innermost open one.
class PerfScope {
 public:
  PerfScope(float red, float green, float blue);
  ~PerfScope();
  PerfScope(const PerfScope&) = delete;
  PerfScope& operator=(const PerfScope&) = delete;
};

// Draws the bar when it is visible, then starts a new collection.
class Perfbar : public BrixFrame {
 public:
  Perfbar() {}
  ~Perfbar() override;
  void Render() const override;
};

// Drops the collected segments and takes the current time as the new base.
void BeginPerfFrame();
// Ends one pass of the frame loop: when no new collection began during it (the bar was not
// drawn), the segments collected are dropped all the same.
void FinishPerfPass();
// Draws the collected segments and the marker with immediate-mode GL over the whole window.
void DrawPerfBar();
// The script-controlled visible flag (hidden at start).
void Perfbar_Set(bool visible);
bool Perfbar_IsVisible();

// One quad of the bar in normalised window coordinates (x right, y down, 0..1).
struct PerfQuad {
  float red, green, blue;
  float x[4], y[4];
};
// The bar's geometry: one quad per segment in order, then the white marker. Fills *out.
void ComputePerfBarQuads(const std::vector<PerfSegment>& segments, int64_t base,
                         std::vector<PerfQuad>* out);

// Inspection and clock injection, for tests.
const std::vector<PerfSegment>& GetFinishedPerfSegments();
int64_t GetPerfFrameBase();
int GetNumOpenPerfSegments();
typedef int64_t (*PerfClock)();
// Null restores the default clock (the System's, or a process-local one without a System).
void SetPerfClock(PerfClock clock);
