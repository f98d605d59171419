// The library's background-thread base and its lock.
#pragma once

#include <atomic>
#include <mutex>

// Subclasses implement Run and check IsStopRequested, which RequestStop sets; Join before
// destruction, as the destructor asserts that Run has returned.
class Thread {
 public:
  Thread() {}
  virtual ~Thread();
  void Start();
  void RequestStop() { stop_requested_ = true; }
  void Join();
  bool IsRunning() const { return is_running_; }

 protected:
  virtual void Run() = 0;
  bool IsStopRequested() const { return stop_requested_; }

 private:
  // Atomic, because the starting thread and the worker thread both touch these flags.
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> is_running_{false};
};

class Mutex {
 public:
  void Lock() { m_.lock(); }
  void Unlock() { m_.unlock(); }
 private:
  std::mutex m_;
};
