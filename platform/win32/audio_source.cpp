// Sound capture through WASAPI in shared mode: the computer's sound is the loopback of the
// default render endpoint, microphones are the active capture endpoints. The audio engine
// converts whatever the device mixes to 48000 Hz float stereo for us.
#include "platform/audio_source.h"

#include <windows.h>
// windows.h first: the COM headers below need its types.
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <propidl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/capture_gaps.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

// The device's friendly name ("Speakers (Realtek Audio)"), {a45c254e-...}, 14.
const PROPERTYKEY FRIENDLY_NAME_KEY = {
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};

constexpr DWORD AUTOCONVERT_FLAGS = 0x80000000 /* AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM */ |
                                    0x08000000 /* AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY */;
// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT {00000003-0000-0010-8000-00aa00389b71}.
const GUID FLOAT_SUBTYPE = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr REFERENCE_TIME HUNDRED_NS_PER_SECOND = 10000000;

// The recording clock: seconds of std::chrono::steady_clock.
double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The performance counter now, in the 100 ns units of a packet's QPC position.
double qpc_now_100ns() {
  LARGE_INTEGER count{}, frequency{};
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) * HUNDRED_NS_PER_SECOND /
         static_cast<double>(frequency.QuadPart);
}

// A packet's QPC position on the recording clock: how long ago it was, taken from now.
std::optional<double> captured_at(UINT64 qpc_position, DWORD flags) {
  if (qpc_position == 0 || (flags & AUDCLNT_BUFFERFLAGS_TIMESTAMP_ERROR)) return std::nullopt;
  double age_s = (qpc_now_100ns() - static_cast<double>(qpc_position)) / HUNDRED_NS_PER_SECOND;
  return steady_seconds() - age_s;
}

using Kind = AudioError::Kind;

// "HRESULT 0x88890003": what support looks up.
std::string hresult_code(HRESULT hr) {
  char code[32];
  std::snprintf(code, sizeof code, "HRESULT 0x%08lX", static_cast<unsigned long>(hr));
  return code;
}

// The text of a COM failure: the system's wording when it has one, with the code.
std::string hresult_text(HRESULT hr) {
  std::string text = win32::system_message(static_cast<DWORD>(hr));
  return text.empty() ? hresult_code(hr) : text + " (" + hresult_code(hr) + ")";
}

void check(HRESULT hr, const char* what, Kind kind) {
  if (FAILED(hr))
    throw AudioError(std::string(what) + ": " + hresult_text(hr), kind, hresult_code(hr));
}

// Owns one reference to a COM interface.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() { reset(); }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) {
      reset();
      ptr_ = std::exchange(other.ptr_, nullptr);
    }
    return *this;
  }
  T* operator->() const { return ptr_; }
  T* get() const { return ptr_; }
  // Where a COM call stores a new reference; drops the old one first.
  T** put() {
    reset();
    return &ptr_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }
  void reset() {
    if (ptr_) ptr_->Release();
    ptr_ = nullptr;
  }

 private:
  T* ptr_ = nullptr;
};

// COM for the calling thread for as long as this lives.
class ComApartment {
 public:
  ComApartment() {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // A thread already in another apartment can still use the multithreaded objects.
    if (hr == RPC_E_CHANGED_MODE) return;
    check(hr, "COM could not be initialised", Kind::no_sound_system);
    owned_ = true;
  }
  ~ComApartment() {
    if (owned_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool owned_ = false;
};

// Frees a PROPVARIANT on scope exit.
struct PropVariant {
  PROPVARIANT value;
  PropVariant() { PropVariantInit(&value); }
  ~PropVariant() { PropVariantClear(&value); }
  PropVariant(const PropVariant&) = delete;
  PropVariant& operator=(const PropVariant&) = delete;
};

ComRef<IMMDeviceEnumerator> device_enumerator() {
  ComRef<IMMDeviceEnumerator> enumerator;
  check(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                         __uuidof(IMMDeviceEnumerator), enumerator.put_void()),
        "the audio device list is not available", Kind::no_sound_system);
  return enumerator;
}

std::string friendly_name(IMMDevice* device) {
  ComRef<IPropertyStore> store;
  check(device->OpenPropertyStore(STGM_READ, store.put()), "device properties", Kind::other);
  PropVariant name;
  check(store->GetValue(FRIENDLY_NAME_KEY, &name.value), "device name", Kind::other);
  if (name.value.vt != VT_LPWSTR || !name.value.pwszVal) return std::string();
  return win32::narrow(name.value.pwszVal);
}

// The default endpoint of a direction, or an error naming what is missing.
ComRef<IMMDevice> default_endpoint(IMMDeviceEnumerator* enumerator, EDataFlow flow) {
  ComRef<IMMDevice> device;
  HRESULT hr = enumerator->GetDefaultAudioEndpoint(flow, eConsole, device.put());
  if (hr == E_NOTFOUND) {
    throw AudioError(
        flow == eRender ? "there is no default speaker" : "there is no default microphone",
        Kind::no_device, hresult_code(hr));
  }
  check(hr, flow == eRender ? "default speaker" : "default microphone", Kind::no_sound_system);
  return device;
}

// Active capture endpoints with their names, in the order Windows lists them.
std::vector<std::pair<ComRef<IMMDevice>, std::string>> capture_endpoints(
    IMMDeviceEnumerator* enumerator) {
  ComRef<IMMDeviceCollection> collection;
  check(enumerator->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, collection.put()),
        "microphone list", Kind::no_sound_system);
  UINT count = 0;
  check(collection->GetCount(&count), "microphone list", Kind::no_sound_system);
  std::vector<std::pair<ComRef<IMMDevice>, std::string>> endpoints;
  for (UINT i = 0; i < count; ++i) {
    ComRef<IMMDevice> device;
    check(collection->Item(i, device.put()), "microphone list", Kind::no_sound_system);
    std::string name = friendly_name(device.get());
    endpoints.emplace_back(std::move(device), std::move(name));
  }
  return endpoints;
}

// A started shared-mode capture client; reads drain every packet that has arrived.
class WasapiStream : public AudioStream {
 public:
  WasapiStream(std::shared_ptr<ComApartment> com, IMMDevice* device, bool loopback, int sample_rate,
               int channels, int block_frames);
  ~WasapiStream() override {
    if (client_.get()) client_->Stop();
  }
  std::optional<AudioBlock> read() override;

 private:
  std::shared_ptr<ComApartment> com_;
  ComRef<IAudioClient> client_;
  ComRef<IAudioCaptureClient> capture_;
  int channels_;
  std::optional<CaptureGaps> gaps_;
};

WasapiStream::WasapiStream(std::shared_ptr<ComApartment> com, IMMDevice* device, bool loopback,
                           int sample_rate, int channels, int block_frames)
    : com_(std::move(com)), channels_(channels) {
  check(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client_.put_void()),
        "the audio device could not be opened", Kind::device_refused);
  WAVEFORMATEXTENSIBLE format{};
  format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  format.Format.nChannels = static_cast<WORD>(channels);
  format.Format.nSamplesPerSec = static_cast<DWORD>(sample_rate);
  format.Format.wBitsPerSample = 32;
  format.Format.nBlockAlign = static_cast<WORD>(channels * sizeof(float));
  format.Format.nAvgBytesPerSec = format.Format.nSamplesPerSec * format.Format.nBlockAlign;
  format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  format.Samples.wValidBitsPerSample = 32;
  format.dwChannelMask = channels == 2 ? (SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT) : 0;
  format.SubFormat = FLOAT_SUBTYPE;
  // The engine's buffer holds several blocks so that a late read loses nothing.
  REFERENCE_TIME buffer = HUNDRED_NS_PER_SECOND * block_frames * 8 / sample_rate;
  DWORD flags = AUTOCONVERT_FLAGS | (loopback ? AUDCLNT_STREAMFLAGS_LOOPBACK : 0);
  check(client_->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, buffer, 0,
                            reinterpret_cast<WAVEFORMATEX*>(&format), nullptr),
        "the audio stream could not be set up", Kind::device_refused);
  check(client_->GetService(__uuidof(IAudioCaptureClient), capture_.put_void()),
        "the audio stream could not be set up", Kind::device_refused);
  check(client_->Start(), "the audio stream did not start", Kind::device_refused);
  gaps_.emplace(steady_seconds(), sample_rate);
}

// Every packet that has arrived, in one block. A loopback stream sends no packet while
// nothing plays, and an overrun loses packets: the packets' capture times show such a gap,
// and the frames it held are reported missing rather than the block being stretched by the
// reader's own clock. A gap between two packets of one read ends the block there.
std::optional<AudioBlock> WasapiStream::read() {
  AudioBlock block{channels_, {}};
  for (;;) {
    UINT32 packet = 0;
    check(capture_->GetNextPacketSize(&packet), "reading sound", Kind::device_lost);
    if (packet == 0) break;
    BYTE* data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    UINT64 device_position = 0, qpc_position = 0;
    check(capture_->GetBuffer(&data, &frames, &flags, &device_position, &qpc_position),
          "reading sound", Kind::device_lost);
    std::optional<double> stamp = captured_at(qpc_position, flags);
    bool discontinuity = (flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) != 0;
    std::int64_t missing = gaps_->missing_before(stamp, discontinuity);
    if (missing > 0 && !block.samples.empty()) {
      // The gap belongs in front of this packet: hand over what came before it first. A
      // packet released with no frame read comes again on the next read.
      check(capture_->ReleaseBuffer(0), "reading sound", Kind::device_lost);
      break;
    }
    gaps_->taken(stamp, missing, frames);
    if (block.samples.empty()) {
      block.missing_before = missing;
      block.captured_at = stamp;
    }
    std::size_t count = static_cast<std::size_t>(frames) * channels_;
    if ((flags & AUDCLNT_BUFFERFLAGS_SILENT) || !data) {
      block.samples.insert(block.samples.end(), count, 0.0f);
    } else {
      const float* samples = reinterpret_cast<const float*>(data);
      block.samples.insert(block.samples.end(), samples, samples + count);
    }
    check(capture_->ReleaseBuffer(frames), "reading sound", Kind::device_lost);
  }
  return block;
}

// An endpoint found, held with the COM apartment it was found in.
class WasapiSource : public AudioSource {
 public:
  WasapiSource(std::shared_ptr<ComApartment> com, ComRef<IMMDevice> device, std::string name,
               bool loopback)
      : com_(std::move(com)),
        device_(std::move(device)),
        name_(std::move(name)),
        loopback_(loopback) {}
  ~WasapiSource() override { device_.reset(); }
  std::string name() const override { return name_; }
  std::unique_ptr<AudioStream> open(int sample_rate, int channels, int block_frames) override {
    return std::make_unique<WasapiStream>(com_, device_.get(), loopback_, sample_rate, channels,
                                          block_frames);
  }

 private:
  std::shared_ptr<ComApartment> com_;
  ComRef<IMMDevice> device_;
  std::string name_;
  bool loopback_;
};

}  // namespace

std::unique_ptr<AudioSource> find_source(const std::string& kind, const std::string& mic_name) {
  auto com = std::make_shared<ComApartment>();
  ComRef<IMMDeviceEnumerator> enumerator = device_enumerator();
  if (kind == "system") {
    ComRef<IMMDevice> speaker = default_endpoint(enumerator.get(), eRender);
    std::string name = friendly_name(speaker.get());
    return std::make_unique<WasapiSource>(com, std::move(speaker), name, true);
  }
  if (!mic_name.empty()) {
    for (auto& [device, name] : capture_endpoints(enumerator.get())) {
      if (name == mic_name)
        return std::make_unique<WasapiSource>(com, std::move(device), name, false);
    }
  }
  ComRef<IMMDevice> mic = default_endpoint(enumerator.get(), eCapture);
  std::string name = friendly_name(mic.get());
  return std::make_unique<WasapiSource>(com, std::move(mic), name, false);
}

bool audio_library_loads() {
  try {
    ComApartment com;
    device_enumerator();
    return true;
  } catch (const AudioError&) {
    return false;
  }
}

std::vector<std::string> microphone_names() {
  ComApartment com;
  std::vector<std::string> names;
  for (auto& endpoint : capture_endpoints(device_enumerator().get())) {
    names.push_back(endpoint.second);
  }
  return names;
}

std::string default_speaker_name() {
  ComApartment com;
  return friendly_name(default_endpoint(device_enumerator().get(), eRender).get());
}

std::string default_microphone_name() {
  ComApartment com;
  return friendly_name(default_endpoint(device_enumerator().get(), eCapture).get());
}

}  // namespace platform
