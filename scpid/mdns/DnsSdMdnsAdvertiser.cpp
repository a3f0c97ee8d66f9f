// Windows: the system's DNS-SD service (dnsapi.dll's DnsServiceRegister, Windows 10 1809 on),
// whose functions are looked up at run time so that the program starts on older Windows too,
// where --mdns says it cannot announce and the daemon serves on. The system answers the network's
// questions itself; a registration's completion comes on a thread of the system's.
#include <windows.h>
// After windows.h: it needs its types.
#include <windns.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "scpid/MdnsAdvertiser.h"
#include "scpid/os/Sockets.h"

namespace {

constexpr const wchar_t* ServiceType = L"._scpi-raw._tcp.local";
// VISA's finders look for a VXI-11 instrument at its port mapper (RFC 1833's port 111).
constexpr const wchar_t* Vxi11ServiceType = L"._vxi-11._tcp.local";
// DnsServiceRegister's answer when the request is on its way (RequestPending in the SDK's
// winerror.h).
constexpr DWORD RequestPending = 9506;
// How long the end waits for the system to withdraw an announcement before it lets go.
constexpr std::chrono::seconds WithdrawWait{2};

using ConstructInstance = PDNS_SERVICE_INSTANCE(WINAPI*)(PCWSTR, PCWSTR, PIP4_ADDRESS, PIP6_ADDRESS,
                                                         WORD, WORD, WORD, DWORD, PCWSTR*, PCWSTR*);
using FreeInstance = VOID(WINAPI*)(PDNS_SERVICE_INSTANCE);
using Register = DWORD(WINAPI*)(PDNS_SERVICE_REGISTER_REQUEST, PDNS_SERVICE_CANCEL);

// dnsapi.dll's DNS-SD functions, from the system's folder only.
struct DnsSdApi {
  HMODULE module = nullptr;
  ConstructInstance constructInstance = nullptr;
  FreeInstance freeInstance = nullptr;
  Register registerService = nullptr;
  Register deregisterService = nullptr;

  DnsSdApi() {
    module = LoadLibraryExW(L"dnsapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
      return;
    }
    // GetProcAddress gives a FARPROC whatever the function: each is cast to what it is.
    constructInstance = reinterpret_cast<ConstructInstance>(
        reinterpret_cast<void*>(GetProcAddress(module, "DnsServiceConstructInstance")));
    freeInstance = reinterpret_cast<FreeInstance>(
        reinterpret_cast<void*>(GetProcAddress(module, "DnsServiceFreeInstance")));
    registerService = reinterpret_cast<Register>(
        reinterpret_cast<void*>(GetProcAddress(module, "DnsServiceRegister")));
    deregisterService = reinterpret_cast<Register>(
        reinterpret_cast<void*>(GetProcAddress(module, "DnsServiceDeRegister")));
  }
  ~DnsSdApi() {
    if (module != nullptr) {
      FreeLibrary(module);
    }
  }
  DnsSdApi(const DnsSdApi&) = delete;
  DnsSdApi& operator=(const DnsSdApi&) = delete;

  bool complete() const {
    return constructInstance != nullptr && freeInstance != nullptr && registerService != nullptr &&
           deregisterService != nullptr;
  }
};

std::wstring wide(const std::string& text) {
  const int units =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), units);
  return result;
}

// DNS-SD's rule for an instance name (RFC 6763, section 4.3): a dot or a backslash in it is
// escaped, as it is one label.
std::wstring instanceLabel(const std::wstring& name) {
  std::wstring label;
  for (const wchar_t c : name) {
    if (c == L'.' || c == L'\\') {
      label += L'\\';
    }
    label += c;
  }
  return label;
}

}  // namespace

// One announcement the system holds: its request stays where it is until withdrawn.
struct Announcement {
  FreeInstance freeInstance = nullptr;
  DNS_SERVICE_REGISTER_REQUEST request{};
  PDNS_SERVICE_INSTANCE instance = nullptr;
  std::mutex mutex;
  std::condition_variable changed;
  bool withdrawn = false;
};

struct MdnsAdvertiser::State {
  DnsSdApi api;
  std::vector<std::unique_ptr<Announcement>> announcements;

  static VOID WINAPI onRegistered(DWORD, PVOID context, PDNS_SERVICE_INSTANCE instance) {
    // The system's copy of the instance is the caller's to free.
    if (instance != nullptr) {
      static_cast<Announcement*>(context)->freeInstance(instance);
    }
  }
  static VOID WINAPI onWithdrawn(DWORD, PVOID context, PDNS_SERVICE_INSTANCE instance) {
    auto* announcement = static_cast<Announcement*>(context);
    if (instance != nullptr) {
      announcement->freeInstance(instance);
    }
    std::lock_guard lock(announcement->mutex);
    announcement->withdrawn = true;
    announcement->changed.notify_all();
  }

  base::Result<void, std::string> announce(const std::wstring& fullName, const std::wstring& host,
                                           std::uint16_t port, unsigned interfaceIndex) {
    auto announcement = std::make_unique<Announcement>();
    announcement->freeInstance = api.freeInstance;
    announcement->instance = api.constructInstance(fullName.c_str(), host.c_str(), nullptr, nullptr,
                                                   port, 0, 0, 0, nullptr, nullptr);
    if (announcement->instance == nullptr) {
      return base::fail(std::string("the system's DNS-SD refused the service's name"));
    }
    announcement->request.Version = DNS_QUERY_REQUEST_VERSION1;
    announcement->request.InterfaceIndex = interfaceIndex;
    announcement->request.pServiceInstance = announcement->instance;
    announcement->request.pRegisterCompletionCallback = &State::onRegistered;
    announcement->request.pQueryContext = announcement.get();
    const DWORD status = api.registerService(&announcement->request, nullptr);
    if (status != RequestPending) {
      api.freeInstance(announcement->instance);
      return base::fail(std::string("the system's DNS-SD refused the announcement (error ")
                            .append(std::to_string(status))
                            .append(")"));
    }
    announcements.push_back(std::move(announcement));
    return {};
  }
};

std::optional<std::string> MdnsAdvertiser::missingOnThisSystem() {
  if (DnsSdApi().complete()) {
    return std::nullopt;
  }
  return "this Windows has no DNS-SD service to announce through (DnsServiceRegister, Windows 10 "
         "1809 on)";
}

MdnsAdvertiser::MdnsAdvertiser() : state_(std::make_unique<State>()) {}

MdnsAdvertiser::~MdnsAdvertiser() {
  for (const auto& announcement : state_->announcements) {
    announcement->request.pRegisterCompletionCallback = &State::onWithdrawn;
    if (state_->api.deregisterService(&announcement->request, nullptr) == RequestPending) {
      std::unique_lock lock(announcement->mutex);
      announcement->changed.wait_for(lock, WithdrawWait, [&] { return announcement->withdrawn; });
    }
    state_->api.freeInstance(announcement->instance);
  }
}

base::Result<void, std::string> MdnsAdvertiser::start(const std::string& name, std::uint16_t port,
                                                      const AnnounceScope& scope,
                                                      std::optional<std::uint16_t> portMapperPort) {
  if (!state_->api.complete()) {
    return base::fail(*missingOnThisSystem());
  }
  const std::wstring host = wide(net::localHostName()) + L".local";
  const std::wstring label = instanceLabel(wide(name));
  // Every interface is 0; the system announces on IPv4 and IPv6 as the interface has them.
  const unsigned interfaceIndex = scope.interfaceIndex.value_or(0);
  if (auto made = state_->announce(label + ServiceType, host, port, interfaceIndex); !made) {
    return made;
  }
  if (portMapperPort) {
    if (auto made =
            state_->announce(label + Vxi11ServiceType, host, *portMapperPort, interfaceIndex);
        !made) {
      return made;
    }
  }
  return {};
}
