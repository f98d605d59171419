/* The floor of the gl workload benchmark: the same GL calls as bench/gl_bench.lua's
 * "rect" and "vertex" modes, made from C in a window like the host's (1024 x 768, double
 * buffer, depth 16, compatibility context), over the same 10 + 300 frames.
 *
 *   gl_floor rect|vertex
 *
 * Prints "GLFLOOR frames 300 mode M cpu_s S cpu_us_per_rect U median_frame_us_per_rect F"
 * (process CPU time, all threads, from the start of frame 11 to the start of frame 311,
 * and that of the median frame). */
#include <SDL.h>
#include <epoxy/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kRects = 20000, kWarmup = 10, kMeasured = 300 };

static void DrawRects(void) {
  for (int i = 0; i < kRects; ++i) {
    double x = (i % 250) * 4, y = (i / 250) * 4;
    glRectd(x, y, x + 3, y + 3);
  }
}

static void DrawVertices(void) {
  for (int i = 0; i < kRects; ++i) {
    double x = (i % 250) * 4, y = (i / 250) * 4;
    glBegin(GL_QUADS);
    glVertex2d(x, y);
    glVertex2d(x + 3, y);
    glVertex2d(x + 3, y + 3);
    glVertex2d(x, y + 3);
    glEnd();
  }
}

static int CompareClocks(const void* a, const void* b) {
  clock_t x = *(const clock_t*)a, y = *(const clock_t*)b;
  return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
  int vertex = argc > 1 && strcmp(argv[1], "vertex") == 0;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_Window* window = SDL_CreateWindow("gl_floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1024,
                                        768, SDL_WINDOW_OPENGL);
  if (!window) {
    fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    fprintf(stderr, "SDL_GL_CreateContext: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetSwapInterval(1);
  glViewport(0, 0, 1024, 768);
  clock_t start = 0, last = 0, frame_cpu[kMeasured];
  for (int frame = 1; frame <= kWarmup + kMeasured + 1; ++frame) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    clock_t now = clock();
    if (frame == kWarmup + 1) start = now;
    if (frame > kWarmup + 1) frame_cpu[frame - kWarmup - 2] = now - last;
    last = now;
    if (frame == kWarmup + kMeasured + 1) break;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1024, 768, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor3d(1, 1, 1);
    if (vertex)
      DrawVertices();
    else
      DrawRects();
    SDL_GL_SwapWindow(window);
  }
  double cpu = (double)(last - start) / CLOCKS_PER_SEC;
  qsort(frame_cpu, kMeasured, sizeof(frame_cpu[0]), CompareClocks);
  double median = (double)frame_cpu[(kMeasured - 1) / 2] / CLOCKS_PER_SEC;
  printf("GLFLOOR frames %d mode %s cpu_s %.3f cpu_us_per_rect %.3f median_frame_us_per_rect %.3f\n", kMeasured,
         vertex ? "vertex" : "rect", cpu, cpu / ((double)kMeasured * kRects) * 1e6, median / kRects * 1e6);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
