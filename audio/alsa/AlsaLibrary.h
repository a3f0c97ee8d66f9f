// ALSA's library, loaded when a program first captures rather than when it starts: tivolanctl
// starts once for each scripted command and only its response command captures, so the others no
// longer map the library nor bind its some 800 symbols. Each call keeps ALSA's own name and type.
#pragma once

#include <alsa/asoundlib.h>

#include <string>

namespace audio {

struct AlsaLibrary {
  decltype(&::snd_lib_error_set_handler) snd_lib_error_set_handler;
  decltype(&::snd_strerror) snd_strerror;
  decltype(&::snd_device_name_hint) snd_device_name_hint;
  decltype(&::snd_device_name_get_hint) snd_device_name_get_hint;
  decltype(&::snd_device_name_free_hint) snd_device_name_free_hint;
  decltype(&::snd_pcm_open) snd_pcm_open;
  decltype(&::snd_pcm_close) snd_pcm_close;
  decltype(&::snd_pcm_prepare) snd_pcm_prepare;
  decltype(&::snd_pcm_start) snd_pcm_start;
  decltype(&::snd_pcm_readi) snd_pcm_readi;
  decltype(&::snd_pcm_recover) snd_pcm_recover;
  decltype(&::snd_pcm_format_physical_width) snd_pcm_format_physical_width;
  decltype(&::snd_pcm_hw_params_malloc) snd_pcm_hw_params_malloc;
  decltype(&::snd_pcm_hw_params_free) snd_pcm_hw_params_free;
  decltype(&::snd_pcm_hw_params_any) snd_pcm_hw_params_any;
  decltype(&::snd_pcm_hw_params_set_access) snd_pcm_hw_params_set_access;
  decltype(&::snd_pcm_hw_params_test_format) snd_pcm_hw_params_test_format;
  decltype(&::snd_pcm_hw_params_set_format) snd_pcm_hw_params_set_format;
  decltype(&::snd_pcm_hw_params_set_channels) snd_pcm_hw_params_set_channels;
  decltype(&::snd_pcm_hw_params_get_channels_min) snd_pcm_hw_params_get_channels_min;
  decltype(&::snd_pcm_hw_params_get_channels_max) snd_pcm_hw_params_get_channels_max;
  decltype(&::snd_pcm_hw_params_set_rate) snd_pcm_hw_params_set_rate;
  decltype(&::snd_pcm_hw_params_get_rate_min) snd_pcm_hw_params_get_rate_min;
  decltype(&::snd_pcm_hw_params_get_rate_max) snd_pcm_hw_params_get_rate_max;
  decltype(&::snd_pcm_hw_params_set_buffer_time_near) snd_pcm_hw_params_set_buffer_time_near;
  decltype(&::snd_pcm_hw_params_set_period_time_near) snd_pcm_hw_params_set_period_time_near;
  decltype(&::snd_pcm_hw_params) snd_pcm_hw_params;
  // The cards and their capture devices, for the list of inputs.
  decltype(&::snd_card_next) snd_card_next;
  decltype(&::snd_ctl_open) snd_ctl_open;
  decltype(&::snd_ctl_close) snd_ctl_close;
  decltype(&::snd_ctl_card_info_malloc) snd_ctl_card_info_malloc;
  decltype(&::snd_ctl_card_info_free) snd_ctl_card_info_free;
  decltype(&::snd_ctl_card_info) snd_ctl_card_info;
  decltype(&::snd_ctl_card_info_get_id) snd_ctl_card_info_get_id;
  decltype(&::snd_ctl_card_info_get_name) snd_ctl_card_info_get_name;
  decltype(&::snd_ctl_pcm_next_device) snd_ctl_pcm_next_device;
  decltype(&::snd_ctl_pcm_info) snd_ctl_pcm_info;
  decltype(&::snd_pcm_info_malloc) snd_pcm_info_malloc;
  decltype(&::snd_pcm_info_free) snd_pcm_info_free;
  decltype(&::snd_pcm_info_set_device) snd_pcm_info_set_device;
  decltype(&::snd_pcm_info_set_subdevice) snd_pcm_info_set_subdevice;
  decltype(&::snd_pcm_info_set_stream) snd_pcm_info_set_stream;
  decltype(&::snd_pcm_info_get_name) snd_pcm_info_get_name;
};

// The library's calls, loaded at the first call of the process; null when it cannot be loaded.
const AlsaLibrary* alsaLibrary();
// Why it could not be loaded, in the system loader's words; empty when it was.
const std::string& alsaLibraryProblem();

}  // namespace audio
