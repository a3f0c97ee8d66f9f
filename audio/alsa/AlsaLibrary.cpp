/*
 * Opens ALSA's shared library at run time and fills a table with the addresses of its calls. The
 * first use of either public function runs load() once; its outcome, a full table or the reason
 * for failing, is kept in a static for the rest of the process. Both functions only read that
 * outcome, so they agree with each other and a failed load is not tried again.
 */
#include "audio/alsa/AlsaLibrary.h"

#include <dlfcn.h>

#include <optional>

namespace audio {

namespace {

// The library's name with its ABI version, as the link editor would have recorded it.
constexpr const char* LibraryName = "libasound.so.2";

// Holds one outcome or the other: a library with an empty problem, or no library and the words for
// why.
struct Loaded {
  std::optional<AlsaLibrary> library;
  std::string problem;
};

// The library's default version of the call, the one the link editor binds a program to.
template <typename Function>
bool bind(void* handle, const char* name, Function& into) {
  // The cast takes the field's type on trust. The compiler cannot check that the name matches the
  // field, so a wrong pair would build and then call through the wrong type.
  into = reinterpret_cast<Function>(::dlsym(handle, name));
  return into != nullptr;
}

// Binds all the calls or gives no table, so a caller that gets one need not test single entries
// for null.
Loaded load() {
  // Kept loaded for the rest of the process: streams and texts of the library outlive any caller.
  void* handle = ::dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW makes unresolved symbols fail here and not at some later call; RTLD_LOCAL keeps the
  // library's symbols from serving libraries loaded afterwards.
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    return {std::nullopt, reason != nullptr ? reason : LibraryName};
  }
  AlsaLibrary alsa{};
  const bool bound =
      bind(handle, "snd_lib_error_set_handler", alsa.snd_lib_error_set_handler) &&
      bind(handle, "snd_strerror", alsa.snd_strerror) &&
      bind(handle, "snd_device_name_hint", alsa.snd_device_name_hint) &&
      bind(handle, "snd_device_name_get_hint", alsa.snd_device_name_get_hint) &&
      bind(handle, "snd_device_name_free_hint", alsa.snd_device_name_free_hint) &&
      bind(handle, "snd_pcm_open", alsa.snd_pcm_open) &&
      bind(handle, "snd_pcm_close", alsa.snd_pcm_close) &&
      bind(handle, "snd_pcm_prepare", alsa.snd_pcm_prepare) &&
      bind(handle, "snd_pcm_start", alsa.snd_pcm_start) &&
      bind(handle, "snd_pcm_readi", alsa.snd_pcm_readi) &&
      bind(handle, "snd_pcm_recover", alsa.snd_pcm_recover) &&
      bind(handle, "snd_pcm_format_physical_width", alsa.snd_pcm_format_physical_width) &&
      bind(handle, "snd_pcm_hw_params_malloc", alsa.snd_pcm_hw_params_malloc) &&
      bind(handle, "snd_pcm_hw_params_free", alsa.snd_pcm_hw_params_free) &&
      bind(handle, "snd_pcm_hw_params_any", alsa.snd_pcm_hw_params_any) &&
      bind(handle, "snd_pcm_hw_params_set_access", alsa.snd_pcm_hw_params_set_access) &&
      bind(handle, "snd_pcm_hw_params_test_format", alsa.snd_pcm_hw_params_test_format) &&
      bind(handle, "snd_pcm_hw_params_set_format", alsa.snd_pcm_hw_params_set_format) &&
      bind(handle, "snd_pcm_hw_params_set_channels", alsa.snd_pcm_hw_params_set_channels) &&
      bind(handle, "snd_pcm_hw_params_get_channels_min", alsa.snd_pcm_hw_params_get_channels_min) &&
      bind(handle, "snd_pcm_hw_params_get_channels_max", alsa.snd_pcm_hw_params_get_channels_max) &&
      bind(handle, "snd_pcm_hw_params_set_rate", alsa.snd_pcm_hw_params_set_rate) &&
      bind(handle, "snd_pcm_hw_params_get_rate_min", alsa.snd_pcm_hw_params_get_rate_min) &&
      bind(handle, "snd_pcm_hw_params_get_rate_max", alsa.snd_pcm_hw_params_get_rate_max) &&
      bind(handle, "snd_pcm_hw_params_set_buffer_time_near",
           alsa.snd_pcm_hw_params_set_buffer_time_near) &&
      bind(handle, "snd_pcm_hw_params_set_period_time_near",
           alsa.snd_pcm_hw_params_set_period_time_near) &&
      bind(handle, "snd_pcm_hw_params", alsa.snd_pcm_hw_params) &&
      bind(handle, "snd_card_next", alsa.snd_card_next) &&
      bind(handle, "snd_ctl_open", alsa.snd_ctl_open) &&
      bind(handle, "snd_ctl_close", alsa.snd_ctl_close) &&
      bind(handle, "snd_ctl_card_info_malloc", alsa.snd_ctl_card_info_malloc) &&
      bind(handle, "snd_ctl_card_info_free", alsa.snd_ctl_card_info_free) &&
      bind(handle, "snd_ctl_card_info", alsa.snd_ctl_card_info) &&
      bind(handle, "snd_ctl_card_info_get_id", alsa.snd_ctl_card_info_get_id) &&
      bind(handle, "snd_ctl_card_info_get_name", alsa.snd_ctl_card_info_get_name) &&
      bind(handle, "snd_ctl_pcm_next_device", alsa.snd_ctl_pcm_next_device) &&
      bind(handle, "snd_ctl_pcm_info", alsa.snd_ctl_pcm_info) &&
      bind(handle, "snd_pcm_info_malloc", alsa.snd_pcm_info_malloc) &&
      bind(handle, "snd_pcm_info_free", alsa.snd_pcm_info_free) &&
      bind(handle, "snd_pcm_info_set_device", alsa.snd_pcm_info_set_device) &&
      bind(handle, "snd_pcm_info_set_subdevice", alsa.snd_pcm_info_set_subdevice) &&
      bind(handle, "snd_pcm_info_set_stream", alsa.snd_pcm_info_set_stream) &&
      bind(handle, "snd_pcm_info_get_name", alsa.snd_pcm_info_get_name);
  // The chain of && stops at the first name that is not found, so dlerror still speaks of that
  // symbol. The fallback to the library's name covers a loader that gives no text, and keeps the
  // problem from being empty.
  if (!bound) {
    const char* reason = ::dlerror();
    return {std::nullopt, reason != nullptr ? reason : LibraryName};
  }
  return {alsa, {}};
}

// The language runs the initialiser of a local static once, even when several threads arrive
// together; the others wait for it to finish.
const Loaded& loaded() {
  static const Loaded once = load();
  return once;
}

}  // namespace

// Points into the static outcome, so the address stays the same between calls and callers must not
// free it.
const AlsaLibrary* alsaLibrary() {
  return loaded().library ? &*loaded().library : nullptr;
}

// Loads the library too if nothing has yet, so it may be called before alsaLibrary().
const std::string& alsaLibraryProblem() {
  return loaded().problem;
}

}  // namespace audio
