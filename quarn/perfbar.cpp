/*
 * Collects nested timing segments in process-wide state and turns them into coloured quads drawn
 * over the window. A PerfScope pushes its start time, colour and nesting depth onto pstack. On
 * destruction it pops that entry, stamps the end time and moves the segment into FinishedSegments.
 * Perfbar::Render draws the list gathered since the last BeginPerfFrame, then starts a new
 * collection at the current time, and FinishPerfPass drops the list when no rendering began one
 * during that pass. ComputePerfBarQuads maps each segment to a column that is shifted left by its
 * depth and whose height is proportional to its time after the base.
 */
#include "perfbar.h"

#include "Brix/OpenGl.h"

#include <stack>
#include <utility>

#include "debug.h"

namespace {

// 1/60 s spans 6/7 of the window height: (6/7) / (1,000,000 / 60).
const float kSecondsScale = 0.000051428575f;
// The marker begins at 6/7 of the height, which is where 1/60 s after the base lands, and is a
// thin band 0.009 tall.
const float kMarkerTop = 0.85714287f;
const float kMarkerBottom = 0.86614287f;

// The open segments, innermost on top, each paired with the scope that opened it so the destructor
// can check that segments nest.
std::stack<std::pair<const PerfScope*, PerfSegment>> pstack;
std::vector<PerfSegment> FinishedSegments;
int64_t gFrameBase = 0;
bool gBegunThisPass = false;
bool gVisible = false;
PerfClock gClock = nullptr;

// The injected clock comes first, then the System's, then the process-local clock when there is no
// System.
int64_t PerfNow() {
  if (gClock) return gClock();
  if (system()) return system()->GetTimeMicro();
  return RawClockMicro();
}

}  // namespace

PerfScope::PerfScope(float red, float green, float blue) {
  PerfSegment segment;
  segment.start = PerfNow();
  segment.red = red;
  segment.green = green;
  segment.blue = blue;
  // The depth is the number of segments already open, so an outermost segment has depth 0.
  segment.depth = (int)pstack.size();
  pstack.push(std::make_pair(this, segment));
}

PerfScope::~PerfScope() {
  if (pstack.empty()) CheckFailed(VEX_SOURCE_FILE, __LINE__, "pstack.top().first == this");
  CHECK(pstack.top().first == this);
  PerfSegment segment = pstack.top().second;
  pstack.pop();
  segment.end = PerfNow();
  FinishedSegments.push_back(segment);
}

Perfbar::~Perfbar() {}

void Perfbar::Render() const {
  if (gVisible) DrawPerfBar();
  BeginPerfFrame();
}

void BeginPerfFrame() {
  // A segment still open here would be finished after the clear, and its start would lie before
  // the new base.
  CHECK(pstack.empty());
  FinishedSegments.clear();
  gFrameBase = PerfNow();
  gBegunThisPass = true;
}

void FinishPerfPass() {
  if (!gBegunThisPass) {
    // The bar was not drawn in this pass (nothing is drawn while the window is minimised or
    // hidden): its segments would only pile up, two or more for every pass.
    FinishedSegments.clear();
    gFrameBase = PerfNow();
  }
  gBegunThisPass = false;
}

void ComputePerfBarQuads(const std::vector<PerfSegment>& segments, int64_t base,
                         std::vector<PerfQuad>* out) {
  out->clear();
  int maxdepth = 0;
  for (const PerfSegment& s : segments) {
    // Depth 0 spans x 0.99 to 0.981, and each level moves 0.01 further left; depth 2, for example,
    // spans 0.97 to 0.961.
    float x = 0.99f - s.depth * 0.01f;
    // Example: a segment from base+8000 to base+16667 µs spans y from about 0.411 to 0.857, ending
    // just at the marker.
    float y1 = kSecondsScale * (float)(s.start - base);
    float y2 = kSecondsScale * (float)(s.end - base);
    PerfQuad q = {s.red, s.green, s.blue, {x, x - 0.009f, x - 0.009f, x}, {y1, y1, y2, y2}};
    out->push_back(q);
    if (s.depth + 1 > maxdepth) maxdepth = s.depth + 1;
  }
  // The marker reaches left over every depth used: with depths 0 and 1, maxdepth is 2 and the
  // marker spans x 0.97 to 1.
  float xl = 0.99f - maxdepth * 0.01f;
  PerfQuad marker = {1, 1, 1, {1, 1, xl, xl}, {kMarkerTop, kMarkerBottom, kMarkerBottom, kMarkerTop}};
  out->push_back(marker);
}

void DrawPerfBar() {
  CHECK(pstack.empty());
  GlSetOrthoProjection(0, 1, 1, 0);
  // Kept between frames so that drawing allocates nothing once the vectors have grown.
  static std::vector<PerfQuad> quads;
  static std::vector<LayerVertex> corners;
  ComputePerfBarQuads(FinishedSegments, gFrameBase, &quads);
  corners.clear();
  for (const PerfQuad& q : quads)
    for (int i = 0; i < 4; i++) corners.push_back({q.x[i], q.y[i], 0, 0, 0, q.red, q.green, q.blue, 1});
  GlDrawQuadsNow(corners.data(), (int)quads.size());
}

void Perfbar_Set(bool visible) { gVisible = visible; }
bool Perfbar_IsVisible() { return gVisible; }

const std::vector<PerfSegment>& GetFinishedPerfSegments() { return FinishedSegments; }
int64_t GetPerfFrameBase() { return gFrameBase; }
int GetNumOpenPerfSegments() { return (int)pstack.size(); }
void SetPerfClock(PerfClock clock) { gClock = clock; }
