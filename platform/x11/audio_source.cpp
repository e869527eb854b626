// Sound capture through PulseAudio's asynchronous API. Each connection has a main loop of its
// own that runs only when its user iterates it, on the user's thread: a recording reads its
// stream every few tens of milliseconds, and the main loop then handles in one go all that the
// server has sent meanwhile, instead of a loop thread waking for every small packet (a monitor
// source of a low-latency sink sends hundreds a second). The computer's sound is the monitor
// source of the default sink; microphones are the sources that monitor no sink, known to the
// user by their description.
#include "platform/audio_source.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <utility>

namespace platform {
namespace {

using Kind = AudioError::Kind;

constexpr const char* CLIENT_NAME = "Tarvelo Ravik";
// Dispatches in one go at most this many times before a read takes what has arrived, so that
// a server sending without pause cannot keep a read from returning.
constexpr int MOST_DISPATCHES_PER_DRAIN = 1000;

struct SourceEntry {
  std::string name;
  std::string description;
  bool is_monitor = false;
};

struct SinkEntry {
  std::string monitor;
  std::string description;
};

struct ServerDefaults {
  std::string sink;
  std::string source;
};

// One connection to the sound server, ready for requests once constructed. Used by one thread
// at a time: the one that iterates its main loop.
class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  pa_context* context() const { return context_; }
  // The server's text for the context's last error.
  std::string last_error() const { return pa_strerror(pa_context_errno(context_)); }
  // Whether the connection still works.
  bool good() const { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); }

  // Handles what the server sent or asked for, waiting for it when `wait` is set; false when
  // the main loop cannot run any more.
  bool iterate(bool wait);
  // Handles everything that has arrived, without waiting.
  void drain();
  // Iterates until the operation has ended, or the connection or its loop has failed.
  void run(pa_operation* operation);
  // Iterates until `ready` holds; the failure's text when `failed` holds first or the loop
  // cannot run, else empty.
  std::string settle(const std::function<bool()>& ready, const std::function<bool()>& failed);

  ServerDefaults defaults();
  std::vector<SourceEntry> sources();
  SinkEntry sink(const std::string& name);

 private:
  void release();
  // Runs an introspection request to its end; throws when it did not end well.
  void finish(pa_operation* operation);

  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

Connection::Connection() {
  loop_ = pa_mainloop_new();
  if (!loop_) throw AudioError("PulseAudio main loop could not be created", Kind::no_sound_system);
  context_ = pa_context_new(pa_mainloop_get_api(loop_), CLIENT_NAME);
  if (!context_) {
    pa_mainloop_free(loop_);
    throw AudioError("PulseAudio context could not be created", Kind::no_sound_system);
  }
  std::string failure;
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    failure = last_error();
  } else {
    failure = settle([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; },
                     [this] { return !good(); });
  }
  if (!failure.empty()) {
    release();
    throw AudioError(failure, Kind::no_sound_system);
  }
}

Connection::~Connection() {
  release();
}

void Connection::release() {
  if (!loop_) return;
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  pa_mainloop_free(loop_);
  loop_ = nullptr;
}

bool Connection::iterate(bool wait) {
  return pa_mainloop_iterate(loop_, wait ? 1 : 0, nullptr) >= 0;
}

void Connection::drain() {
  for (int i = 0; i < MOST_DISPATCHES_PER_DRAIN; ++i) {
    if (pa_mainloop_iterate(loop_, 0, nullptr) <= 0) return;
  }
}

void Connection::run(pa_operation* operation) {
  while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING && good()) {
    if (!iterate(true)) return;
  }
}

std::string Connection::settle(const std::function<bool()>& ready,
                               const std::function<bool()>& failed) {
  for (;;) {
    if (ready()) return {};
    if (failed()) return last_error();
    if (!iterate(true)) return "PulseAudio main loop failed";
  }
}

void Connection::finish(pa_operation* operation) {
  if (!operation) throw AudioError(last_error(), Kind::no_sound_system);
  run(operation);
  bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
  pa_operation_unref(operation);
  if (!done) throw AudioError(last_error(), Kind::no_sound_system);
}

ServerDefaults Connection::defaults() {
  ServerDefaults result;
  finish(pa_context_get_server_info(
      context_,
      [](pa_context*, const pa_server_info* info, void* data) {
        auto* result = static_cast<ServerDefaults*>(data);
        if (info && info->default_sink_name) result->sink = info->default_sink_name;
        if (info && info->default_source_name) result->source = info->default_source_name;
      },
      &result));
  return result;
}

std::vector<SourceEntry> Connection::sources() {
  std::vector<SourceEntry> result;
  finish(pa_context_get_source_info_list(
      context_,
      [](pa_context*, const pa_source_info* info, int eol, void* data) {
        auto* result = static_cast<std::vector<SourceEntry>*>(data);
        if (eol == 0 && info) {
          result->push_back({info->name, info->description ? info->description : "",
                             info->monitor_of_sink != PA_INVALID_INDEX});
        }
      },
      &result));
  return result;
}

SinkEntry Connection::sink(const std::string& name) {
  SinkEntry result;
  finish(pa_context_get_sink_info_by_name(
      context_, name.c_str(),
      [](pa_context*, const pa_sink_info* info, int eol, void* data) {
        auto* result = static_cast<SinkEntry*>(data);
        if (eol == 0 && info) {
          if (info->monitor_source_name) result->monitor = info->monitor_source_name;
          if (info->description) result->description = info->description;
        }
      },
      &result));
  if (result.monitor.empty()) {
    throw AudioError("the default sink " + name + " has no monitor source", Kind::no_device);
  }
  return result;
}

// A recording stream of 32-bit float samples on one source.
class PulseStream : public AudioStream {
 public:
  PulseStream(std::shared_ptr<Connection> connection, const std::string& source, int sample_rate,
              int channels, int block_frames);
  ~PulseStream() override;
  std::optional<AudioBlock> read() override;

 private:
  // Takes what the server sent out of the stream as it arrives, during the main loop's
  // dispatch: a stream that has failed gives nothing more, and the sound that had reached
  // this program before its server went must not go with it.
  static void on_sound(pa_stream* stream, size_t bytes, void* self);
  void take_arrived();
  // The server's text for why the stream is no longer usable, or empty while it is.
  std::string broken() const;
  // When the sample after the last one read was captured, from the stream's timing.
  std::optional<double> next_sample_captured_at() const;
  // Asks the server for the stream's timing and waits for it.
  void await_timing() const;

  std::shared_ptr<Connection> connection_;
  pa_stream* stream_ = nullptr;
  int channels_;
  int sample_rate_;
  std::vector<float> arrived_;  // taken out of the stream, not yet read
  std::string failure_;         // why taking it out failed
};

PulseStream::PulseStream(std::shared_ptr<Connection> connection, const std::string& source,
                         int sample_rate, int channels, int block_frames)
    : connection_(std::move(connection)), channels_(channels), sample_rate_(sample_rate) {
  pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(sample_rate),
                      static_cast<uint8_t>(channels)};
  stream_ = pa_stream_new(connection_->context(), CLIENT_NAME, &spec, nullptr);
  if (!stream_) throw AudioError(connection_->last_error(), Kind::device_refused);
  pa_stream_set_read_callback(stream_, on_sound, this);
  // One fragment per block keeps the delay between capture and the reader's read short.
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(block_frames * channels * sizeof(float));
  std::string failure;
  // The timing flags keep the stream's latency known at every read, so that each block can
  // be stamped with the moment it was captured rather than the moment it was read.
  const auto flags = static_cast<pa_stream_flags_t>(
      PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
  if (pa_stream_connect_record(stream_, source.c_str(), &attr, flags) < 0) {
    failure = connection_->last_error();
  } else {
    failure =
        connection_->settle([this] { return pa_stream_get_state(stream_) == PA_STREAM_READY; },
                            [this] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)); });
  }
  if (!failure.empty()) {
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_unref(stream_);
    stream_ = nullptr;
    throw AudioError(failure, Kind::device_refused);
  }
}

PulseStream::~PulseStream() {
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
}

std::string PulseStream::broken() const {
  if (connection_->good() && PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) {
    return {};
  }
  std::string text = connection_->last_error();
  return text.empty() ? "the recording stream ended" : text;
}

// A record stream's latency is how long ago the sample after the last one read was captured
// (the source's own buffer, the server's queue and ours, less a monitored sink's buffer).
std::optional<double> PulseStream::next_sample_captured_at() const {
  pa_usec_t latency = 0;
  int negative = 0;
  if (pa_stream_get_latency(stream_, &latency, &negative) < 0) {
    // Right after connecting the timing has not come yet, while the first read may already
    // hold a whole burst captured long before: left unstamped it would start the file late.
    await_timing();
    if (pa_stream_get_latency(stream_, &latency, &negative) < 0) return std::nullopt;
  }
  double seconds = static_cast<double>(latency) / 1e6;
  double now =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  return negative ? now + seconds : now - seconds;
}

void PulseStream::await_timing() const {
  pa_operation* operation = pa_stream_update_timing_info(stream_, nullptr, nullptr);
  if (!operation) return;
  connection_->run(operation);
  pa_operation_unref(operation);
}

void PulseStream::on_sound(pa_stream*, size_t, void* self) {
  static_cast<PulseStream*>(self)->take_arrived();
}

void PulseStream::take_arrived() {
  while (failure_.empty()) {
    const void* data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek(stream_, &data, &bytes) < 0) {
      failure_ = connection_->last_error();
      return;
    }
    if (bytes == 0) return;
    const std::size_t count = bytes / sizeof(float);
    if (data) {
      const float* samples = static_cast<const float*>(data);
      arrived_.insert(arrived_.end(), samples, samples + count);
    } else {
      // A hole: the server says this stretch of the stream carries no sound.
      arrived_.insert(arrived_.end(), count, 0.0f);
    }
    pa_stream_drop(stream_);
  }
}

// The stream's timing does not suffer from the main loop running late: the server's replies
// carry its own time stamps, and the sound that is still on its way counts in the latency.
// A stream that has failed still hands over what had arrived; the next read tells the failure.
std::optional<AudioBlock> PulseStream::read() {
  connection_->drain();
  std::string why = broken();
  if (why.empty()) why = failure_;
  if (arrived_.empty()) {
    if (!why.empty()) throw AudioError(why, Kind::device_lost);
    return AudioBlock{channels_, {}};
  }
  // Waiting for the timing may take more sound out of the stream: the stamp is of the sample
  // after all that was taken, so the block takes it all.
  std::optional<double> next = why.empty() ? next_sample_captured_at() : std::nullopt;
  AudioBlock block{channels_, std::move(arrived_)};
  arrived_.clear();
  if (next) block.captured_at = *next - static_cast<double>(block.frames()) / sample_rate_;
  return block;
}

// A source found on the server, opened on the same connection.
class PulseSource : public AudioSource {
 public:
  PulseSource(std::shared_ptr<Connection> connection, std::string source, std::string name)
      : connection_(std::move(connection)), source_(std::move(source)), name_(std::move(name)) {}
  std::string name() const override { return name_; }
  std::unique_ptr<AudioStream> open(int sample_rate, int channels, int block_frames) override {
    return std::make_unique<PulseStream>(connection_, source_, sample_rate, channels, block_frames);
  }

 private:
  std::shared_ptr<Connection> connection_;
  std::string source_;
  std::string name_;
};

const SourceEntry* entry_named(const std::vector<SourceEntry>& sources, const std::string& name) {
  for (const SourceEntry& entry : sources) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// The default source, provided it is a microphone rather than some sink's monitor.
SourceEntry default_microphone(Connection& connection) {
  std::string name = connection.defaults().source;
  if (name.empty()) throw AudioError("the server has no default source", Kind::no_device);
  std::vector<SourceEntry> sources = connection.sources();
  const SourceEntry* entry = entry_named(sources, name);
  if (!entry) throw AudioError("the default source " + name + " does not exist", Kind::no_device);
  if (entry->is_monitor) {
    throw AudioError("the default source " + name + " is a monitor, not a microphone",
                     Kind::no_device);
  }
  return *entry;
}

SinkEntry default_sink(Connection& connection) {
  std::string name = connection.defaults().sink;
  if (name.empty()) throw AudioError("the server has no default sink", Kind::no_device);
  return connection.sink(name);
}

}  // namespace

std::unique_ptr<AudioSource> find_source(const std::string& kind, const std::string& mic_name) {
  auto connection = std::make_shared<Connection>();
  if (kind == "system") {
    SinkEntry sink = default_sink(*connection);
    return std::make_unique<PulseSource>(connection, sink.monitor, sink.description);
  }
  if (!mic_name.empty()) {
    for (const SourceEntry& entry : connection->sources()) {
      if (!entry.is_monitor && entry.description == mic_name) {
        return std::make_unique<PulseSource>(connection, entry.name, entry.description);
      }
    }
  }
  SourceEntry mic = default_microphone(*connection);
  return std::make_unique<PulseSource>(connection, mic.name, mic.description);
}

bool audio_library_loads() {
  // libpulse is linked in: it is there whenever the program runs. Making a context proves its
  // memory pools and main loop work, without contacting any server.
  pa_mainloop* loop = pa_mainloop_new();
  if (!loop) return false;
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), CLIENT_NAME);
  bool ok = context != nullptr;
  if (context) pa_context_unref(context);
  pa_mainloop_free(loop);
  return ok;
}

std::vector<std::string> microphone_names() {
  Connection connection;
  std::vector<std::string> names;
  for (const SourceEntry& entry : connection.sources()) {
    if (!entry.is_monitor) names.push_back(entry.description);
  }
  return names;
}

std::string default_speaker_name() {
  Connection connection;
  return default_sink(connection).description;
}

std::string default_microphone_name() {
  Connection connection;
  return default_microphone(connection).description;
}

}  // namespace platform
