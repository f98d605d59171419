/* Ways to fault that a game cannot reach through plain FFI calls, for the crash road's
 * end-to-end tests. Fixture games load this library with ffi.load.
 *
 * Preloaded (LD_PRELOAD), it also routes every malloc, calloc, realloc and free of the process
 * through one lock of its own, so that a test can fault while the allocator is locked, as a
 * fault inside a corrupted heap does. A crash road that allocates then hangs for good. */
#define _GNU_SOURCE
#include <pthread.h>
#include <stddef.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* p, size_t size);
extern void __libc_free(void* p);

static pthread_mutex_t allocator_lock = PTHREAD_MUTEX_INITIALIZER;

void* malloc(size_t size) {
  pthread_mutex_lock(&allocator_lock);
  void* p = __libc_malloc(size);
  pthread_mutex_unlock(&allocator_lock);
  return p;
}

void* calloc(size_t count, size_t size) {
  pthread_mutex_lock(&allocator_lock);
  void* p = __libc_calloc(count, size);
  pthread_mutex_unlock(&allocator_lock);
  return p;
}

void* realloc(void* old, size_t size) {
  pthread_mutex_lock(&allocator_lock);
  void* p = __libc_realloc(old, size);
  pthread_mutex_unlock(&allocator_lock);
  return p;
}

void free(void* p) {
  pthread_mutex_lock(&allocator_lock);
  __libc_free(p);
  pthread_mutex_unlock(&allocator_lock);
}

void vex_fault_holding_allocator_lock(void) {
  pthread_mutex_lock(&allocator_lock);
  *(volatile int*)0 = 1;
}

static void* fault_now(void* unused) {
  (void)unused;
  *(volatile int*)0 = 1;
  return NULL;
}

/* Starts a thread that faults at once; the caller goes on. */
void vex_fault_on_thread(void) {
  pthread_t thread;
  pthread_create(&thread, NULL, fault_now, NULL);
  pthread_detach(thread);
}

static int recurse(volatile char* previous) {
  volatile char frame[4096];
  frame[0] = previous ? previous[0] : 1;
  return recurse(frame) + frame[1];
}

/* Recurses until the stack is gone. */
int vex_overflow_stack(void) { return recurse(NULL); }
