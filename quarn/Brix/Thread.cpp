/*
 * Start runs Run on a detached thread between the OS hooks; Join yields until that thread clears
 * is_running_.
 */
#include "Brix/Thread.h"

#include <thread>

#include "Brix/Base.h"
#include "Brix/OsSdl.h"

Thread::~Thread() { ASSERT(!is_running_); }

void Thread::Start() {
  ASSERT(!is_running_);
  stop_requested_ = false;
  is_running_ = true;
  std::thread([this] {
    OsThreadBegin();
    Run();
    OsThreadEnd();
    is_running_ = false;
  }).detach();
}

void Thread::Join() {
  while (is_running_) System::Sleep(0);
}
