// Sound costs that matter to a frame: a cached PlaySound_Core, the first load of a one-second
// Ogg Vorbis effect, and what starting the sound system adds to the host's start.
//
//   sound_bench [backend]      backend: null (default), wave or alsa (no sound card: the
//                              failed start-up path)
//
// Writes its own OpenAL Soft configuration and game directory under /tmp.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Brix/Base.h"
#include "Brix/Sound.h"
#include "core_sound.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// A 440 Hz tone, with noise mixed in when asked so that a compressed copy is effect-sized.
void WriteWav(const std::string& path, double seconds, int rate, bool noisy = false) {
  int frames = (int)(seconds * rate);
  uint32_t data_bytes = frames * 2;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    perror(path.c_str());
    exit(1);
  }
  auto u32 = [f](uint32_t v) { fwrite(&v, 4, 1, f); };
  auto u16 = [f](uint16_t v) { fwrite(&v, 2, 1, f); };
  fputs("RIFF", f);
  u32(36 + data_bytes);
  fputs("WAVEfmt ", f);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  fputs("data", f);
  u32(data_bytes);
  uint32_t seed = 12345;
  for (int i = 0; i < frames; i++) {
    double v = 10000 * std::sin(2 * M_PI * 440.0 * i / rate);
    if (noisy) {
      seed = seed * 1664525u + 1013904223u;
      v += (double)(seed >> 16) / 65536.0 * 6000 - 3000;
    }
    u16((uint16_t)(int16_t)v);
  }
  fclose(f);
}

bool WaitAllStopped() {
  for (int i = 0; i < 2000; i++) {
    bool all = true;
    for (const SoundSource& s : gPlayingSounds) all = all && s.IsStopped();
    if (all) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string backend = argc > 1 ? argv[1] : "null";
  char dir_template[] = "/tmp/vex_sound_bench_XXXXXX";
  std::string dir = mkdtemp(dir_template);
  std::string conf = dir + "/alsoft.conf";
  FILE* f = fopen(conf.c_str(), "w");
  fprintf(f, "[general]\ndrivers = %s\n[wave]\nfile = %s/out.wav\n", backend.c_str(), dir.c_str());
  fclose(f);
  setenv("ALSOFT_CONF", conf.c_str(), 1);
  LogToFunction(nullptr, false);  // the benchmark's own figures only

  // Start-up: the first start in the process includes loading the library's configuration
  // and backends, which is what the host pays once.
  auto t0 = Clock::now();
  SoundSystem* sound = new SoundSystem();
  double first_start = Micros(Clock::now() - t0);
  bool running = sound->IsRunning();
  const int kRestarts = 10;
  double restarts = 0;
  for (int i = 0; i < kRestarts; i++) {
    sound->Release();
    delete sound;
    t0 = Clock::now();
    sound = new SoundSystem();
    restarts += Micros(Clock::now() - t0);
  }
  printf("backend %s: device %s\n", backend.c_str(), running ? "running" : "unavailable (silent)");
  printf("sound start-up, first in process: %8.3f ms   (target < 15 ms)\n", first_start / 1000);
  printf("sound start-up, later restarts:   %8.3f ms mean of %d\n", restarts / kRestarts / 1000, kRestarts);
  if (!running) {
    sound->Release();
    delete sound;
    return 0;
  }

  if (chdir(dir.c_str()) != 0 || mkdir("data", 0755) != 0) {
    perror("game directory");
    return 1;
  }
  WriteWav("data/click.wav", 0.01, 44100);
  WriteWav("data/long.wav", 1.0, 44100, true);

  // Cached plays with voices coming free between bursts, as in a game: a few clicks a frame.
  PlaySound_Core("click", 1.0f);
  WaitAllStopped();
  const int kBursts = 200, kPerBurst = 8;
  double idle_total = 0;
  for (int b = 0; b < kBursts; b++) {
    t0 = Clock::now();
    for (int i = 0; i < kPerBurst; i++) PlaySound_Core("click", 1.0f);
    idle_total += Micros(Clock::now() - t0);
    WaitAllStopped();
  }
  printf("PlaySound_Core, cached, free voices:  %8.2f us per play   (target < 20 us)\n",
         idle_total / (kBursts * kPerBurst));

  // Worst case: every voice busy with a long sound, so each play scans a full list of playing
  // handles and takes over the oldest voice.
  PlaySound_Core("long", 1.0f);
  const int kBusyPlays = 2000;
  t0 = Clock::now();
  for (int i = 0; i < kBusyPlays; i++) PlaySound_Core("long", 1.0f);
  printf("PlaySound_Core, cached, all %d voices busy: %8.2f us per play (%zu handles kept)\n",
         SoundSystem::kMaxVoices, Micros(Clock::now() - t0) / kBusyPlays, gPlayingSounds.size());
  sound->StopAll();

  // First load of a one-second Ogg Vorbis effect through the cache: each new volume step is a
  // new cache key, so each of these plays finds, reads and decodes the file.
  if (system(("sox -q data/long.wav data/effect.ogg 2>/dev/null")) != 0) {
    printf("first load of a one-second Ogg Vorbis effect: skipped (sox not found)\n");
  } else {
    struct stat st;
    stat("data/effect.ogg", &st);
    std::vector<double> loads;
    for (int step = 1; step <= 16; step++) {
      t0 = Clock::now();
      PlaySound_Core("effect", step / 16.0f);
      loads.push_back(Micros(Clock::now() - t0));
    }
    double sum = 0, best = loads[0];
    for (double l : loads) {
      sum += l;
      if (l < best) best = l;
    }
    printf("first load + play of a one-second Ogg Vorbis effect (%ld bytes): %8.3f ms mean, %8.3f ms best of %zu\n",
           (long)st.st_size, sum / loads.size() / 1000, best / 1000, loads.size());
  }

  ReleaseSounds();
  sound->Release();
  delete sound;
  if (chdir("/") == 0) system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
