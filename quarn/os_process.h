// Starting child processes without allocating, shared by the launcher and the crash road.
#pragma once

#include <sys/types.h>

#include <cstddef>

// Starts a program with an argument vector (no shell) and returns the child's pid, or -1
// when it could not be started. The child gets an empty signal mask and, when out_fd >= 0,
// standard output on out_fd. Async-signal-safe.
pid_t Spawn(const char* program, char* const* argv, int out_fd);
// Runs a program to its end with its standard output read into out (terminated). Returns the
// length read, or -1 when it could not be started, failed, or did not finish in time.
int RunToBuffer(char* const* argv, char* out, size_t size);
