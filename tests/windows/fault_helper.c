/* Ways to fault that a game cannot reach through plain FFI calls, for the Windows crash road's
   tests under Wine. Fixture games load this DLL with ffi.load. */
#include <windows.h>

static DWORD WINAPI FaultNow(LPVOID unused) {
  (void)unused;
  *(volatile int*)0 = 1;
  return 0;
}

/* Starts a thread that faults at once; the caller goes on. */
__declspec(dllexport) void vex_fault_on_thread(void) {
  HANDLE thread = CreateThread(NULL, 0, FaultNow, NULL, 0, NULL);
  if (thread) CloseHandle(thread);
}

static int Recurse(volatile char* previous) {
  volatile char frame[4096];
  frame[0] = previous ? previous[0] : 1;
  return Recurse(frame) + frame[1];
}

/* Recurses until the stack is gone. */
__declspec(dllexport) int vex_overflow_stack(void) { return Recurse(NULL); }
