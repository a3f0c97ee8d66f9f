// The shared-mode stream's reading over a scripted engine: packets of any size against spans of
// any size, a gap, a silent packet, an endpoint that goes away and one that stops delivering.
// The engine is a stand-in for the audio client's two interfaces; Wine cannot be made to give
// these (WasapiCaptureTest reads its real endpoint).
#include "audio/wasapi/WasapiStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using audio::ReadOutcome;
using audio::wasapi::SampleKind;
using audio::wasapi::SampleLayout;

// One GetBuffer answer: frames of 16-bit stereo, or a failure.
struct Packet {
  std::vector<std::int16_t> samples;  // interleaved
  DWORD flags = 0;
  // When this is a failure code, GetBuffer returns it and hands out neither samples nor flags.
  HRESULT failure = S_OK;
};

// Reference counting shared by both fakes. The count starts at 1 for whoever creates the object,
// and the Release that brings it to 0 deletes it, so a fake has to be made with new.
template <class Interface>
class Counted : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // Kept in a local because the object may be deleted before the return, when references_ can no
    // longer be read.
    const ULONG left = --references_;
    if (left == 0) {
      delete this;
    }
    return left;
  }

 protected:
  virtual ~Counted() = default;

 private:
  std::atomic<ULONG> references_{1};
};

class ScriptedCapture final : public Counted<IAudioCaptureClient> {
 public:
  explicit ScriptedCapture(std::deque<Packet> packets) : packets_(std::move(packets)) {}

  HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64*,
                                      UINT64*) override {
    *frames = 0;
    *flags = 0;
    // This is a success code, so a script that has run out looks like an endpoint with nothing
    // ready, not like one that failed.
    if (packets_.empty()) {
      return AUDCLNT_S_BUFFER_EMPTY;
    }
    // The pointer handed out below refers to current_, so the samples stay in place until the next
    // GetBuffer replaces them. A failing packet is taken off the queue too, and its failure is
    // given once.
    current_ = std::move(packets_.front());
    packets_.pop_front();
    if (FAILED(current_.failure)) {
      return current_.failure;
    }
    *data = reinterpret_cast<BYTE*>(current_.samples.data());
    *frames = static_cast<UINT32>(current_.samples.size() / 2);
    *flags = current_.flags;
    return S_OK;
  }
  // The count is ignored: a packet is used up from GetBuffer on, whatever number of frames is
  // released.
  HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32) override { return S_OK; }
  // Looks at the front packet without taking it. A packet with only a failure has no samples and
  // gives 0, like an empty queue, so the failure shows only through GetBuffer.
  HRESULT STDMETHODCALLTYPE GetNextPacketSize(UINT32* frames) override {
    *frames = packets_.empty() ? 0 : static_cast<UINT32>(packets_.front().samples.size() / 2);
    return S_OK;
  }

 private:
  std::deque<Packet> packets_;
  Packet current_;
};

// Only stopped, by the stream's end.
class StoppedClient final : public Counted<IAudioClient> {
 public:
  explicit StoppedClient(std::shared_ptr<bool> stopped) : stopped_(std::move(stopped)) {}
  HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE, DWORD, REFERENCE_TIME, REFERENCE_TIME,
                                       const WAVEFORMATEX*, LPCGUID) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetStreamLatency(REFERENCE_TIME*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCurrentPadding(UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsFormatSupported(AUDCLNT_SHAREMODE, const WAVEFORMATEX*,
                                              WAVEFORMATEX**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDevicePeriod(REFERENCE_TIME*, REFERENCE_TIME*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Start() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stop() override {
    *stopped_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetService(REFIID, void**) override { return E_NOTIMPL; }

 private:
  // Shared with the fixture, so a test can still read the flag once the client is gone.
  std::shared_ptr<bool> stopped_;
};

// Frames k, k+1, ... as samples k on the left and -k on the right.
Packet counting(std::int16_t first, std::int16_t frames, DWORD flags = 0) {
  Packet packet;
  // counting(3, 1) gives the pair 3, -3. Opposite signs show swapped channels, and consecutive
  // numbers show a lost or repeated frame.
  for (std::int16_t k = first; k < first + frames; ++k) {
    packet.samples.push_back(k);
    packet.samples.push_back(static_cast<std::int16_t>(-k));
  }
  packet.flags = flags;
  return packet;
}

class WasapiStreamTest : public ::testing::Test {
 protected:
  // Builds a stream over the two fakes, with 16-bit stereo at 48 kHz and both channels kept.
  // silentEndpointMs is how long a read may go without a delivery before it fails.
  std::unique_ptr<audio::wasapi::WasapiStream> streamOf(std::deque<Packet> packets,
                                                        DWORD silentEndpointMs = 300) {
    auto apartment = audio::wasapi::Apartment::hold();
    EXPECT_TRUE(apartment) << apartment.problem();
    audio::wasapi::ComRef<IAudioClient> client;
    *client.put() = new StoppedClient(stopped_);
    audio::wasapi::ComRef<IAudioCaptureClient> capture;
    *capture.put() = new ScriptedCapture(std::move(packets));
    // The event resets itself, starts unsignalled and is set by neither fake, so reads here have
    // to get on without being woken by it.
    return std::make_unique<audio::wasapi::WasapiStream>(
        *apartment, std::move(client), std::move(capture),
        CreateEventW(nullptr, FALSE, FALSE, nullptr),
        SampleLayout{SampleKind::Integer, 2, 2, 48000}, 2, "Line In", silentEndpointMs);
  }

  std::shared_ptr<bool> stopped_ = std::make_shared<bool>(false);
};

// One 16-bit step. Being a power of two, it makes k * Step exact, so the tests can compare with
// EXPECT_EQ and no tolerance.
constexpr float Step = 1.0f / 32768.0f;

TEST_F(WasapiStreamTest, SpansTakeTheFramesInOrderWhateverThePacketsSizes) {
  // 10 frames in packets of 3, 1 and 6, read as spans of 4, 4 and 2 frames.
  auto stream = streamOf({counting(0, 3), counting(3, 1), counting(4, 6)});
  std::int16_t next = 0;
  // The first span joins the packets of 3 and 1, the second takes 4 frames of the packet of 6, and
  // the last takes the 2 left over, so a rest must carry over between reads.
  for (const std::size_t frames : {4u, 4u, 2u}) {
    SCOPED_TRACE(frames);
    std::vector<float> span(frames * 2, 99.0f);
    const auto read = stream->read(span);
    ASSERT_TRUE(read) << read.problem().message;
    EXPECT_EQ(*read, ReadOutcome::Frames);
    for (std::size_t i = 0; i < frames; ++i, ++next) {
      EXPECT_EQ(span[2 * i], next * Step);
      EXPECT_EQ(span[2 * i + 1], -next * Step);
    }
  }
  stream.reset();
  EXPECT_TRUE(*stopped_);
}

TEST_F(WasapiStreamTest, AGapMakesItsSpanAnOverrunAndASilentPacketIsZeros) {
  // Each packet has 4 frames, exactly one span of 8 samples, so each read answers for one packet.
  auto stream = streamOf({counting(1, 4), counting(5, 4, AUDCLNT_BUFFERFLAGS_SILENT),
                          counting(9, 4, AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY), counting(13, 4)});
  std::vector<float> span(8);
  auto read = stream->read(span);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, ReadOutcome::Frames);
  EXPECT_EQ(span[0], 1 * Step);
  read = stream->read(span);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, ReadOutcome::Frames);
  // The packet carries the samples 5 to 8 and their negatives, so eight zeros show that the flag
  // outweighs the data.
  EXPECT_EQ(std::count(span.begin(), span.end(), 0.0f), 8);
  read = stream->read(span);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, ReadOutcome::Overrun);
  // The overrun is told once. This read starts at frame 13, so the one before it used up frames 9
  // to 12.
  read = stream->read(span);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, ReadOutcome::Frames);
  EXPECT_EQ(span[0], 13 * Step);
}

TEST_F(WasapiStreamTest, AnEndpointThatGoesAwayEndsTheStreamInTheSystemsWords) {
  Packet gone;
  gone.failure = AUDCLNT_E_DEVICE_INVALIDATED;
  // The span wants 4 frames and gets 2 before the failure: the read fails as a whole, not with a
  // short count.
  auto stream = streamOf({counting(0, 2), gone});
  std::vector<float> span(8);
  const auto read = stream->read(span);
  ASSERT_FALSE(read);
  const std::string& words = read.problem().message;
  EXPECT_EQ(words.rfind("capture from \"Line In\" stopped: ", 0), 0u) << words;
  EXPECT_NE(words.find("(HRESULT 0x88890004)"), std::string::npos) << words;
  // Said in words, the system's or ours, not only as a number.
  EXPECT_GT(words.find("(HRESULT"), std::string("capture from \"Line In\" stopped: ").size())
      << words;
}

TEST_F(WasapiStreamTest, AnEndpointThatDeliversNothingEndsTheReadInsteadOfHanging) {
  // After 2 of the 4 frames the script is empty, and the read must give up once 300 ms pass.
  auto stream = streamOf({counting(0, 2)}, 300);
  std::vector<float> span(8);
  const auto read = stream->read(span);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.problem().message,
            "capture from \"Line In\" stopped: the endpoint delivered nothing for 300 ms");
}

}  // namespace
