// The shared-mode mix format of an endpoint (IAudioClient::GetMixFormat) as a SampleLayout, and
// the format the stream asks for at another rate. Windows only: the structures are the SDK's.
#pragma once

// clang-format off
#include <windows.h>
#include <mmreg.h>
// clang-format on

#include <string>

#include "audio/wasapi/SampleLayout.h"
#include "base/Result.h"

namespace audio::wasapi {

// What the measurement reads: 16-, 24- and 32-bit integers and 32-bit floats, as a plain
// WAVEFORMATEX or a WAVEFORMATEXTENSIBLE. A problem: the words for what the format is instead.
base::Result<SampleLayout, std::string> sampleLayoutOf(const WAVEFORMATEX& format);

// The mix format with its rate replaced, as an extensible format; the audio engine converts
// (AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM).
WAVEFORMATEXTENSIBLE formatAtRate(const WAVEFORMATEX& mix, const SampleLayout& layout,
                                  unsigned rateHz);

}  // namespace audio::wasapi
