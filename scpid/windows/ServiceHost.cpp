// Windows' Service Control Manager: the dispatcher on the main thread, the service's main on the
// thread it starts, which runs the daemon's loop, and the control handler on the dispatcher's
// thread, which posts a stop to that loop. The log goes to %ProgramData%\Tivolan\tivolan-scpid.log
// (a line per event with its UTC time): a file anyone can read, where the event log would need a
// message resource for each line.
#include <windows.h>
// After windows.h: they need its types.
#include <knownfolders.h>
#include <shlobj.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scpid/ServiceHost.h"
#include "scpid/windows/ServiceCommandLine.h"

namespace {

constexpr DWORD ExitUsedServiceCode = ERROR_SERVICE_SPECIFIC_ERROR;
// How long the manager is told a start or a stop may take before it counts the service hung.
constexpr DWORD StartWaitHintMs = 10'000;
constexpr DWORD StopWaitHintMs = 2'000;
// How long --remove-service waits for a running service to stop.
constexpr std::chrono::seconds RemoveStopWait{10};

std::wstring wide(std::string_view text) {
  const int units =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), units);
  return result;
}

std::string utf8(std::wstring_view text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), bytes,
                      nullptr, nullptr);
  return result;
}

std::string systemErrorText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words = length != 0 && text != nullptr ? utf8({text, length}) : std::string();
  LocalFree(text);
  while (!words.empty() && (words.back() == '\r' || words.back() == '\n' || words.back() == ' ' ||
                            words.back() == '.')) {
    words.pop_back();
  }
  const std::string number = std::to_string(code);
  return words.empty() ? std::string("Windows error ").append(number)
                       : words.append(" (Windows error ").append(number).append(")");
}

std::string lastErrorText() {
  return systemErrorText(GetLastError());
}

// The system's, not the environment's: a service's environment is not the installer's.
std::wstring programDataFolder() {
  wchar_t* folder = nullptr;
  std::wstring path = SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder))
                          ? std::wstring(folder)
                          : std::wstring(L"C:\\ProgramData");
  CoTaskMemFree(folder);
  return path;
}

std::wstring logFolder() {
  return programDataFolder() + L"\\Tivolan";
}

std::wstring logFile() {
  return logFolder() + L"\\tivolan-scpid.log";
}

// A service handle closed with its scope.
class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
  ~ServiceHandle() {
    if (handle_ != nullptr) {
      CloseServiceHandle(handle_);
    }
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  SC_HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  SC_HANDLE handle_;
};

// The running service: what its main, its control handler and the daemon's log share.
class RunningService {
 public:
  explicit RunningService(const ServeDaemon& serve) : serve_(serve) {}

  // The manager's call on the thread it started for the service.
  void serviceMain() {
    status_ = RegisterServiceCtrlHandlerExW(wide(DaemonServiceName).c_str(),
                                            &RunningService::onControl, this);
    if (status_ == nullptr) {
      exitStatus_ = 1;
      return;
    }
    report(SERVICE_START_PENDING, NO_ERROR, StartWaitHintMs);
    CreateDirectoryW(logFolder().c_str(), nullptr);
    log_ = _wfopen(logFile().c_str(), L"a");
    const DaemonHost host{[this](const std::string& line) { log(line); }, StopSignals::Leave,
                          [this](MainLoop* loop) { loopServing(loop); }};
    exitStatus_ = serve_(host);
    report(SERVICE_STOPPED, exitStatus_ == 0 ? NO_ERROR : ExitUsedServiceCode, 0);
    if (log_ != nullptr) {
      std::fclose(log_);
      log_ = nullptr;
    }
  }

  int exitStatus() const { return exitStatus_; }

 private:
  static DWORD WINAPI onControl(DWORD control, DWORD, void*, void* context) {
    auto& service = *static_cast<RunningService*>(context);
    switch (control) {
      case SERVICE_CONTROL_STOP:
      case SERVICE_CONTROL_SHUTDOWN:
        service.askToStop();
        return NO_ERROR;
      case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
      default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
  }

  void askToStop() {
    std::lock_guard lock(mutex_);
    report(SERVICE_STOP_PENDING, NO_ERROR, StopWaitHintMs);
    stopAsked_ = true;
    if (loop_ != nullptr) {
      // post() wakes the loop at once, also while a handler waits for the generator.
      loop_->post([loop = loop_] { loop->stop(); });
    }
  }

  void loopServing(MainLoop* loop) {
    std::lock_guard lock(mutex_);
    loop_ = loop;
    if (loop != nullptr) {
      if (stopAsked_) {
        loop->stop();
      } else {
        report(SERVICE_RUNNING, NO_ERROR, 0);
      }
    }
  }

  void report(DWORD state, DWORD exitCode, DWORD waitHintMs) {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted =
        state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    status.dwWin32ExitCode = exitCode;
    status.dwServiceSpecificExitCode =
        exitCode == ExitUsedServiceCode ? static_cast<DWORD>(exitStatus_) : 0;
    status.dwCheckPoint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : ++checkPoint_;
    status.dwWaitHint = waitHintMs;
    SetServiceStatus(status_, &status);
  }

  void log(const std::string& line) {
    std::lock_guard lock(logMutex_);
    if (log_ == nullptr) {
      return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_s(&utc, &now);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::fprintf(log_, "%s %s\n", stamp, line.c_str());
    std::fflush(log_);
  }

  const ServeDaemon& serve_;
  SERVICE_STATUS_HANDLE status_ = nullptr;
  std::mutex mutex_;  // the loop's pointer and the reports, between the two threads
  MainLoop* loop_ = nullptr;
  bool stopAsked_ = false;
  DWORD checkPoint_ = 0;
  std::mutex logMutex_;
  std::FILE* log_ = nullptr;
  int exitStatus_ = 0;
};

// The manager calls the service's main without a context: the one service this process runs is
// reached through this, set once before the dispatcher starts.
RunningService* theService = nullptr;

void WINAPI serviceMain(DWORD, wchar_t**) {
  theService->serviceMain();
}

}  // namespace

bool systemHasServiceManager() {
  return true;
}

base::Result<int, std::string> runAsService(const ServeDaemon& serve) {
  RunningService service(serve);
  theService = &service;
  std::wstring name = wide(DaemonServiceName);
  const SERVICE_TABLE_ENTRYW table[] = {{name.data(), &serviceMain}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherW(table)) {
    const DWORD error = GetLastError();
    theService = nullptr;
    return base::fail(error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT
                          ? std::string("--service: not started by the Service Control Manager "
                                        "(sc start ")
                                .append(DaemonServiceName)
                                .append(", after --install-service)")
                          : "--service: " + systemErrorText(error));
  }
  theService = nullptr;
  return service.exitStatus();
}

std::string serviceLogPath() {
  return utf8(logFile());
}

base::Result<void, std::string> installService(const std::vector<std::string>& arguments) {
  wchar_t program[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return base::fail("cannot name this program: " + lastErrorText());
  }
  std::vector<std::wstring> wideArguments;
  for (const std::string& argument : arguments) {
    wideArguments.push_back(wide(argument));
  }
  const std::wstring commandLine = serviceCommandLine(program, wideArguments);
  const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
  if (!manager) {
    return base::fail(
        "cannot open the Service Control Manager (an administrator's command "
        "prompt may): " +
        lastErrorText());
  }
  // The local service account: no password, no more rights than a network daemon needs.
  const ServiceHandle service(CreateServiceW(
      manager.get(), wide(DaemonServiceName).c_str(), L"Tivolan SCPI daemon", SERVICE_ALL_ACCESS,
      SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, commandLine.c_str(),
      nullptr, nullptr, nullptr, L"NT AUTHORITY\\LocalService", nullptr));
  if (!service) {
    return base::fail("cannot install the service: " + lastErrorText());
  }
  SERVICE_DESCRIPTIONW description{
      const_cast<wchar_t*>(L"The Tivolan generator as an SCPI instrument (raw socket, VXI-11)")};
  ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &description);
  return {};
}

base::Result<void, std::string> removeService() {
  const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) {
    return base::fail("cannot open the Service Control Manager: " + lastErrorText());
  }
  const ServiceHandle service(OpenServiceW(manager.get(), wide(DaemonServiceName).c_str(),
                                           SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (!service) {
    return base::fail("cannot open the service: " + lastErrorText());
  }
  SERVICE_STATUS status{};
  if (ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
    const auto deadline = std::chrono::steady_clock::now() + RemoveStopWait;
    while (status.dwCurrentState != SERVICE_STOPPED &&
           std::chrono::steady_clock::now() < deadline &&
           QueryServiceStatus(service.get(), &status)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  if (!DeleteService(service.get())) {
    return base::fail("cannot remove the service: " + lastErrorText());
  }
  return {};
}
