// Structured exceptions: processor faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) reach the thread's
// translator, which throws out of the signal handler; code that may fault is compiled with
// -fnon-call-exceptions. Threads without a translator get the previous handler's behaviour.
#include <pthread.h>
#include <signal.h>
#include <ucontext.h>
#include <windows.h>

#include <iterator>
#include <mutex>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction previous_actions[std::size(kSignals)];

// initial-exec: read in the signal handler without any lazy allocation.
__attribute__((tls_model("initial-exec"))) thread_local _se_translator_function translator =
    nullptr;

constexpr DWORD kArrayBoundsExceeded = 0xC000008C;
constexpr DWORD kFloatInexactResult = 0xC000008F;
constexpr DWORD kFloatInvalidOperation = 0xC0000090;
constexpr DWORD kFloatOverflow = 0xC0000091;
constexpr DWORD kFloatUnderflow = 0xC0000093;
constexpr DWORD kIntegerOverflow = 0xC0000095;
constexpr DWORD kPrivilegedInstruction = 0xC0000096;

DWORD ExceptionCodeOf(int signal, int code) {
  switch (signal) {
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV:
          return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF:
          return kIntegerOverflow;
        case FPE_FLTDIV:
          return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF:
          return kFloatOverflow;
        case FPE_FLTUND:
          return kFloatUnderflow;
        case FPE_FLTRES:
          return kFloatInexactResult;
        case FPE_FLTSUB:
          return kArrayBoundsExceeded;
        default:
          return kFloatInvalidOperation;
      }
    case SIGILL:
      return code == ILL_PRVOPC || code == ILL_PRVREG ? kPrivilegedInstruction
                                                      : EXCEPTION_ILLEGAL_INSTRUCTION;
    default:
      return EXCEPTION_ACCESS_VIOLATION;
  }
}

void* InstructionAddress([[maybe_unused]] const siginfo_t* info, [[maybe_unused]] void* context) {
#if defined(__x86_64__)
  return reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
  return info->si_addr;
#endif
}

// What the process would have done without us: the previous handler, or the default action.
void PassOn(std::size_t index, int signal, siginfo_t* info, void* context) {
  const struct sigaction& previous = previous_actions[index];
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction) {
    previous.sa_sigaction(signal, info, context);
    return;
  }
  if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
      previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
    return;
  }
  // A fault comes back when the instruction runs again; a sent signal is sent again.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal, &default_action, nullptr);
  if (info->si_code <= 0) raise(signal);
}

void OnFault(int signal, siginfo_t* info, void* context) {
  std::size_t index = 0;
  while (kSignals[index] != signal) ++index;
  const _se_translator_function current = translator;
  // Only a fault of the running instruction can become an exception (si_code > 0: not sent).
  if (current && info->si_code > 0) {
    EXCEPTION_RECORD record{};
    record.ExceptionCode = ExceptionCodeOf(signal, info->si_code);
    record.ExceptionAddress = InstructionAddress(info, context);
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
      record.NumberParameters = 2;
#if defined(__x86_64__)
      // Bit 1 of the page-fault error code: a write.
      record.ExceptionInformation[0] =
          (static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR] & 2) != 0 ? 1 : 0;
#endif
      record.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(info->si_addr);
    }
    EXCEPTION_POINTERS pointers{&record, nullptr};
    current(record.ExceptionCode, &pointers);
  }
  PassOn(index, signal, info, context);
}

void InstallHandlers() {
  struct sigaction action {};
  action.sa_sigaction = &OnFault;
  // SA_NODEFER: the handler is left by an exception, not by a return, so the signal must not
  // stay blocked for the next fault.
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], &action, &previous_actions[i]);
  }
}

}  // namespace

_se_translator_function _set_se_translator(_se_translator_function new_translator) {
  static std::once_flag installed;
  if (new_translator) {
    std::call_once(installed, InstallHandlers);
    sigset_t faults;
    sigemptyset(&faults);
    for (int signal : kSignals) sigaddset(&faults, signal);
    pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
  }
  const _se_translator_function old = translator;
  translator = new_translator;
  return old;
}
