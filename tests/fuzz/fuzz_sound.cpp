// The sound decode path: a sound file held in memory, decoded by libsndfile into a device
// buffer through SoundSample::Load, then played and released. The device is OpenAL's null
// output, so no audio hardware is touched.
#include <cstring>

#include "Brix/Sound.h"
#include "fuzz_support.h"

namespace {
SoundSystem* gSound = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSetUp();
  setenv("ALSOFT_DRIVERS", "null", 1);
  setenv("ALSOFT_LOGLEVEL", "0", 1);
  gSound = new SoundSystem();
  FUZZ_EXPECT(gSound->IsRunning());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* copy = malloc(size > 0 ? size : 1);
  if (size > 0) memcpy(copy, data, size);
  SoundSample* sample = SoundSample::Load(OpenMemoryStream(copy, (int)size, true), false, 0.5f);
  if (!sample) return 0;
  FUZZ_EXPECT(sample->GetNumFrames() > 0);
  FUZZ_EXPECT(sample->GetNumChannels() == 1 || sample->GetNumChannels() == 2);
  FUZZ_EXPECT(sample->GetSampleRate() > 0);
  SoundSource source = sample->Play(false, false);
  FUZZ_EXPECT(!source.IsNull());
  source.Stop();
  FUZZ_EXPECT(source.IsStopped());
  delete sample;
  FUZZ_EXPECT(gSound->GetNumBusyVoices() == 0);
  return 0;
}
