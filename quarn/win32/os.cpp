// The crash road's entry and native stack traces on Windows, and ending cleanly on Ctrl-C,
// a closed console, logoff and shutdown.
#include "os.h"

#include <windows.h>
#include <cxxabi.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "Brix/OsSdl.h"
#include "OsWin32.h"
#include "args.h"
#include "debug.h"
#include "util.h"

namespace {
// Kept for the option's sake: on Windows the trace always names functions, read from the
// executable's own symbol table.
bool gAddr2line = false;
int gAddr2lineSource = 0;
const OptionDeclaration gAddr2lineOption("addr2line", &gAddr2line, &gAddr2lineSource, false,
                                          "Call addr2line for stack traces");

// The exception's context while the road runs, copied where the road can read it.
CONTEXT gFaultRecordContext;

bool IsFatal(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_NONCONTINUABLE_EXCEPTION:
    case EXCEPTION_INVALID_DISPOSITION:
      return true;
    default:
      return false;
  }
}

// Where the host's own code lies: a fault there has nobody else to handle it (the host has no
// exception handlers of its own), so the vectored handler takes it at once, before anything
// else could run on a broken state. Faults elsewhere (system libraries may probe memory under
// their own handlers) go their usual way and reach the unhandled-exception filter when nobody
// handles them.
uintptr_t gImageStart = 0, gImageEnd = 0;

void RunCrashRoad() {
  EnterCrashLogging();
  CHECK(0);
}

DWORD WINAPI CrashRoadThread(LPVOID) {
  RunCrashRoad();
  return 0;
}

LONG TakeFault(EXCEPTION_POINTERS* info) {
  if (!gFaultContext) {
    gFaultRecordContext = *info->ContextRecord;
    gFaultContext = &gFaultRecordContext;
  }
  if (info->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW) {
    // What is left of this thread's stack is too little for the road: it runs on a new thread
    // while this one waits (the road ends the process).
    HANDLE thread = CreateThread(nullptr, 1 << 20, &CrashRoadThread, nullptr, 0, nullptr);
    if (thread) WaitForSingleObject(thread, INFINITE);
    TerminateProcess(GetCurrentProcess(), 1);
  }
  RunCrashRoad();
  return EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI VectoredFault(EXCEPTION_POINTERS* info) {
  DWORD code = info->ExceptionRecord->ExceptionCode;
  uintptr_t at = (uintptr_t)info->ExceptionRecord->ExceptionAddress;
  bool own_code = at >= gImageStart && at < gImageEnd;
  if (IsFatal(code) && (own_code || code == EXCEPTION_STACK_OVERFLOW)) return TakeFault(info);
  return EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI UnhandledFault(EXCEPTION_POINTERS* info) { return TakeFault(info); }

// abort() (a library giving up, a C++ exception nothing caught) raises SIGABRT and raises no
// exception: without this the C runtime would end the process with status 3 and no report.
void AbortSignal(int) { RunCrashRoad(); }

// Symbol names come from the executable's own COFF symbol table (MinGW keeps one unless the
// file is stripped), read on first need through a mapping: no heap on the crash road.
struct SymbolTable {
  const unsigned char* symbols = nullptr;  // IMAGE_SYMBOL records, 18 bytes each
  DWORD count = 0;
  const char* strings = nullptr;
  const IMAGE_SECTION_HEADER* sections = nullptr;
  WORD section_count = 0;
  uintptr_t base = 0;
  bool tried = false;
};
SymbolTable gSymbols;
wchar_t gExeWide[MAX_PATH * 4];

void LoadSymbols() {
  if (gSymbols.tried) return;
  gSymbols.tried = true;
  HANDLE file = CreateFileW(gExeWide, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  CloseHandle(file);
  if (!mapping) return;
  const unsigned char* view = static_cast<const unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  CloseHandle(mapping);
  if (!view) return;
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(view);
  const IMAGE_NT_HEADERS64* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(view + dos->e_lfanew);
  if (nt->FileHeader.PointerToSymbolTable == 0 || nt->FileHeader.NumberOfSymbols == 0) return;
  gSymbols.symbols = view + nt->FileHeader.PointerToSymbolTable;
  gSymbols.count = nt->FileHeader.NumberOfSymbols;
  gSymbols.strings = reinterpret_cast<const char*>(gSymbols.symbols + 18 * (size_t)gSymbols.count);
  gSymbols.sections = IMAGE_FIRST_SECTION(nt);
  gSymbols.section_count = nt->FileHeader.NumberOfSections;
  gSymbols.base = (uintptr_t)GetModuleHandleW(nullptr);
}

// The function holding address (its name into out, with the offset), false when unknown.
bool NameOf(uintptr_t address, char* out, size_t size) {
  // The table covers the executable alone (not the DLLs, nor code LuaJIT made).
  if (address < gImageStart || address >= gImageEnd) return false;
  LoadSymbols();
  if (!gSymbols.symbols) return false;
  uintptr_t best = 0;
  const IMAGE_SYMBOL* best_symbol = nullptr;
  for (DWORD i = 0; i < gSymbols.count; ++i) {
    const IMAGE_SYMBOL* s = reinterpret_cast<const IMAGE_SYMBOL*>(gSymbols.symbols + 18 * (size_t)i);
    int section = (SHORT)s->SectionNumber;
    if (ISFCN(s->Type) && section > 0 && section <= gSymbols.section_count) {
      uintptr_t start = gSymbols.base + gSymbols.sections[section - 1].VirtualAddress + s->Value;
      if (start <= address && start > best) {
        best = start;
        best_symbol = s;
      }
    }
    i += s->NumberOfAuxSymbols;
  }
  if (!best_symbol) return false;
  char short_name[9];
  const char* name;
  if (best_symbol->N.Name.Short == 0) {
    name = gSymbols.strings + best_symbol->N.Name.Long;
  } else {
    memcpy(short_name, best_symbol->N.ShortName, 8);
    short_name[8] = 0;
    name = short_name;
  }
  // Demangled into a fixed buffer; a name that does not fit stays as it is.
  static char demangled[4096];
  size_t length = sizeof(demangled);
  int status = -1;
  abi::__cxa_demangle(name, demangled, &length, &status);
  SafeFormat(out, size, "%s+0x%lx", status == 0 ? demangled : name, (unsigned long)(address - best));
  return true;
}

// The return addresses from the fault (or from here), by the unwind tables of x64 code.
int CaptureAddresses(void** out, int max) {
  static CONTEXT context;
  if (gFaultContext) context = *static_cast<CONTEXT*>(gFaultContext);
  else RtlCaptureContext(&context);
  int count = 0;
  while (count < max && context.Rip) {
    out[count++] = reinterpret_cast<void*>(context.Rip);
    DWORD64 image_base = 0;
    PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &image_base, nullptr);
    if (!function) {
      // A leaf function: the return address is on top of the stack.
      context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
      context.Rsp += 8;
      continue;
    }
    void* handler_data = nullptr;
    DWORD64 establisher = 0;
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, context.Rip, function, &context, &handler_data,
                     &establisher, nullptr);
  }
  return count;
}

bool InstallCrashFilter() {
  // Runs before the executable's path is resolved for everyone else.
  GetModuleFileNameW(nullptr, gExeWide, MAX_PATH * 4);
  HMODULE self = GetModuleHandleW(nullptr);
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(self);
  const IMAGE_NT_HEADERS64* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>((const char*)self + dos->e_lfanew);
  gImageStart = (uintptr_t)self;
  gImageEnd = gImageStart + nt->OptionalHeader.SizeOfImage;
  // No "program stopped working" box, no waiting for a debugger: the road reports.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  AddVectoredExceptionHandler(1, &VectoredFault);
  SetUnhandledExceptionFilter(&UnhandledFault);
  signal(SIGABRT, &AbortSignal);
  // The main thread's reserve for a stack overflow (other threads take theirs in OsThreadBegin).
  OsThreadBegin();
  return true;
}

std::atomic<int> gTerminationSignal{0};
// Set once the host has ended its frame loop; a console handler for closing, logoff or shutdown
// waits for it, since the process is ended as soon as the handler returns.
HANDLE gLoopEnded = nullptr;

BOOL WINAPI NoteTermination(DWORD kind) {
  int sig = kind == CTRL_C_EVENT || kind == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
  int expected = 0;
  // Asked twice: the loop did not get round to it. The system's default ends the process.
  if (!gTerminationSignal.compare_exchange_strong(expected, sig)) return FALSE;
  if (kind == CTRL_CLOSE_EVENT || kind == CTRL_LOGOFF_EVENT || kind == CTRL_SHUTDOWN_EVENT)
    WaitForSingleObject(gLoopEnded, 5000);
  return TRUE;
}

void SignalLoopEnded() { SetEvent(gLoopEnded); }

void NoteSessionEnd() {
  int expected = 0;
  gTerminationSignal.compare_exchange_strong(expected, SIGTERM);
}

// A window program hears of a logoff or a shutdown through its top-level windows, not through
// the console handler. This hidden one answers for the host: the first ask ends the frame loop
// as SIGTERM does and holds the session up only until that is done (a frame or two, with the
// reason shown to the user meanwhile); the host then exits and the session goes on. A session
// that ends without asking (forced) still gets the loop told.
LRESULT CALLBACK SessionWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_QUERYENDSESSION) {
    if (WaitForSingleObject(gLoopEnded, 0) == WAIT_OBJECT_0) return TRUE;
    NoteSessionEnd();
    ShutdownBlockReasonCreate(window, L"Saving the game before it closes");
    return FALSE;
  }
  if (message == WM_ENDSESSION && wparam) {
    NoteSessionEnd();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// On the thread that pumps the game window's messages (the main thread), so that it hears the
// session's messages while the frame loop runs.
void CreateSessionWindow() {
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = &SessionWindowProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"VexSessionWatch";
  if (!RegisterClassW(&window_class)) return;
  CreateWindowExW(0, window_class.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                  window_class.hInstance, nullptr);
}
}  // namespace

void InstallTerminationSignals() {
  gLoopEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  atexit(&SignalLoopEnded);
  SetConsoleCtrlHandler(&NoteTermination, TRUE);
  CreateSessionWindow();
}

int TerminationSignalReceived() { return gTerminationSignal.load(); }

namespace {
HANDLE gWatchdogTimer = nullptr;

VOID CALLBACK CrashRoadTimedOut(PVOID, BOOLEAN) {
  static const char kLine[] = "Crash handling took too long, terminating extremely abruptly\n";
  WriteFully(2, kLine, sizeof(kLine) - 1);
  TerminateProcess(GetCurrentProcess(), 1);
}
}  // namespace

void StartCrashWatchdog(int seconds) {
  CreateTimerQueueTimer(&gWatchdogTimer, nullptr, &CrashRoadTimedOut, nullptr, (DWORD)seconds * 1000, 0,
                        WT_EXECUTEONLYONCE);
}

static const bool gCrashFilterInstalled = InstallCrashFilter();

void PrintNativeStackTrace() {
  const int kMax = 128;
  static void* addresses[kMax];
  int n = CaptureAddresses(addresses, kMax);
  static char name[4096 + 64];
  for (int i = 0; i < n; ++i) {
    uintptr_t a = (uintptr_t)addresses[i];
    // A return address points after the call: the call itself is one byte before.
    if (NameOf(i == 0 ? a : a - 1, name, sizeof(name))) LOG("  %08llx - %s", (unsigned long long)a, name);
    else LOG("  %08llx", (unsigned long long)a);
  }
  LOG("\n");
}
