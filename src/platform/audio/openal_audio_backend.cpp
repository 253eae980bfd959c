/*
 * Plays clips through OpenAL, one source per voice, and shares a clip's sample buffers among its
 * voices. Play takes a buffer from BufferFor, which converts the samples on first use, sets up a
 * source and files it under a new id that the setters look up again; an unknown id is ignored.
 * OpenAL has no negative pitch, so backward playback uses a second, reversed buffer, and Apply
 * reconciles pitch and pause with the source's state. A voice shares ownership of its clip while a
 * buffer entry only watches it, so Update frees finished voices first and then the buffers of
 * expired clips.
 */
#include "platform/audio/openal_audio_backend.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/core/log.h"

namespace vigil {

namespace {

// Our world is left-handed with z forward; OpenAL's is right-handed with -z forward.
void ToAl(const Vec3& v, ALfloat out[3]) {
  // Negating z alone switches handedness: a point 5 ahead, (0, 0, 5), becomes (0, 0, -5), which is
  // ahead in OpenAL too.
  out[0] = v.x;
  out[1] = v.y;
  out[2] = -v.z;
}

struct Buffers {
  // Weak, so that the cache does not keep a clip alive; expiry is the signal to delete both
  // buffers.
  std::weak_ptr<const AudioClip> clip;
  ALuint forward = 0;
  ALuint reversed = 0;  // made when the clip is first played backwards
};

struct AlVoice {
  ALuint source = 0;
  std::shared_ptr<const AudioClip> clip;  // keeps the buffer's clip while it is heard
  bool loop = false;
  // Which of the clip's two buffers is attached. A change to pitch 0 leaves it as it was, so a
  // held voice keeps its direction.
  bool reversed = false;
  bool paused = false;
  float pitch = 1.0f;
  float gain = 1.0f;
};

// 16-bit samples, reversed frame by frame when asked.
ALuint MakeBuffer(const AudioClip& clip, bool reversed) {
  const std::vector<float>& in = clip.Samples();
  const std::size_t channels = static_cast<std::size_t>(clip.Channels());
  // alBufferData takes its byte count as an int and a sample is 2 bytes, so INT_MAX / 2 samples is
  // the most that fits.
  if (in.size() > static_cast<std::size_t>(INT_MAX / 2)) return 0;
  std::vector<ALshort> pcm(in.size());
  const std::size_t frames = clip.SampleFrames();
  for (std::size_t f = 0; f < frames; ++f) {
    // Whole frames are mirrored, not single samples, so left and right stay put: with 3 stereo
    // frames, reversed output frame 0 reads from index (3 - 1 - 0) * 2 = 4.
    const std::size_t from = (reversed ? frames - 1 - f : f) * channels;
    for (std::size_t c = 0; c < channels; ++c)
      pcm[f * channels + c] = static_cast<ALshort>(std::lround(std::clamp(in[from + c], -1.0f, 1.0f) * 32767.0f));
  }
  ALuint buffer = 0;
  alGetError();
  alGenBuffers(1, &buffer);
  if (alGetError() != AL_NO_ERROR) return 0;
  // An empty clip still needs one frame: OpenAL refuses zero-length data on some drivers.
  if (pcm.empty()) pcm.assign(channels, 0);
  alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
               static_cast<ALsizei>(pcm.size() * sizeof(ALshort)), clip.Frequency());
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &buffer);
    return 0;
  }
  return buffer;
}

// While alive, stderr goes nowhere: probing for a device makes the sound libraries under
// OpenAL print pages about missing cards, and a machine without sound should get our one line.
class QuietStderr {
 public:
  QuietStderr() {
    // Flushed first so that text already buffered reaches the real stderr; the destructor flushes
    // too, sending what was buffered meanwhile to /dev/null.
    std::fflush(stderr);
    // The redirect works on the descriptor, so it covers C libraries as well, and also other
    // threads of the process while it lasts. If dup fails, nothing is redirected, since there
    // would be no way back.
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

struct OpenAlAudioBackend::Impl {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  std::string deviceName;
  // Keyed by bare address, which a later clip can reuse; BufferFor checks the weak pointer to tell
  // the two apart.
  std::map<const AudioClip*, Buffers> buffers;
  std::map<VoiceId, AlVoice> voices;
  VoiceId next = 1;
  Vec3 listener{0.0f};
  float listenerGain = 1.0f;
  bool fullSaid = false;

  // Teardown order matters: OpenAL refuses to delete a buffer that a source still uses, and AL
  // calls need the current context, so sources go first, then buffers, context and device. It also
  // runs for a half-opened Impl, hence the null checks.
  ~Impl() {
    for (auto& [id, v] : voices) {
      alSourceStop(v.source);
      alDeleteSources(1, &v.source);
    }
    voices.clear();
    for (auto& [clip, b] : buffers) {
      if (b.forward) alDeleteBuffers(1, &b.forward);
      if (b.reversed) alDeleteBuffers(1, &b.reversed);
    }
    if (context) {
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(context);
    }
    if (device) alcCloseDevice(device);
  }

  AlVoice* Find(VoiceId id) {
    auto it = voices.find(id);
    return it == voices.end() ? nullptr : &it->second;
  }
  const AlVoice* Find(VoiceId id) const {
    auto it = voices.find(id);
    return it == voices.end() ? nullptr : &it->second;
  }

  ALuint BufferFor(const std::shared_ptr<const AudioClip>& clip, bool reversed) {
    Buffers& b = buffers[clip.get()];
    if (b.clip.expired() || b.clip.lock() != clip) {
      // A new clip at the address of one that is gone: its old buffers are unused (voices
      // keep their clips alive), so they can go now.
      if (b.forward) alDeleteBuffers(1, &b.forward);
      if (b.reversed) alDeleteBuffers(1, &b.reversed);
      b = Buffers{clip, 0, 0};
    }
    ALuint& slot = reversed ? b.reversed : b.forward;
    if (!slot) slot = MakeBuffer(*clip, reversed);
    return slot;
  }

  void Apply(AlVoice& v) {
    // Pitch 0 holds a voice just as a pause does, and it resumes only when neither applies. Only
    // playing and paused sources are switched, so a finished sound is not started again.
    const bool held = v.paused || v.pitch == 0.0f;
    // The sign lives in the choice of buffer, so -1.5 is sent as 1.5; the floor keeps the value
    // above zero while a voice is held at pitch 0.
    alSourcef(v.source, AL_PITCH, std::max(std::fabs(v.pitch), 1e-3f));
    ALint state = AL_STOPPED;
    alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    if (held && state == AL_PLAYING) alSourcePause(v.source);
    if (!held && state == AL_PAUSED) alSourcePlay(v.source);
  }
};

OpenAlAudioBackend::OpenAlAudioBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OpenAlAudioBackend::~OpenAlAudioBackend() = default;

std::unique_ptr<OpenAlAudioBackend> OpenAlAudioBackend::Open(std::string* reason) {
  auto impl = std::make_unique<Impl>();
  {
    // The inner block restores stderr as soon as the device call returns.
    QuietStderr quiet;
    impl->device = alcOpenDevice(nullptr);
  }
  if (!impl->device) {
    if (reason) *reason = "no sound device could be opened";
    return nullptr;
  }
  impl->context = alcCreateContext(impl->device, nullptr);
  // On failure the Impl destructor closes the device, and destroys the context if one was made.
  // The AL calls further down need this context to be current.
  if (!impl->context || !alcMakeContextCurrent(impl->context)) {
    if (reason) *reason = "the sound device refused a context";
    return nullptr;
  }
  const ALCchar* name = nullptr;
  if (alcIsExtensionPresent(impl->device, "ALC_ENUMERATE_ALL_EXT"))
    name = alcGetString(impl->device, ALC_ALL_DEVICES_SPECIFIER);
  if (!name) name = alcGetString(impl->device, ALC_DEVICE_SPECIFIER);
  impl->deviceName = name ? name : "the default device";
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  alListenerf(AL_GAIN, 1.0f);
  return std::unique_ptr<OpenAlAudioBackend>(new OpenAlAudioBackend(std::move(impl)));
}

const std::string& OpenAlAudioBackend::DeviceName() const { return impl_->deviceName; }

AudioBackend::VoiceId OpenAlAudioBackend::Play(std::shared_ptr<const AudioClip> clip, float offset, bool loop,
                                               float gain, float pitch) {
  if (!clip || !std::isfinite(offset) || !std::isfinite(gain) || !std::isfinite(pitch)) return kNoVoice;
  if (impl_->voices.size() >= kMaxVoices) {
    if (!impl_->fullSaid)
      Log::Message("Audio: all " + std::to_string(kMaxVoices) + " voices are busy; a sound was dropped");
    impl_->fullSaid = true;
    return kNoVoice;
  }
  const bool reversed = pitch < 0.0f;
  const ALuint buffer = impl_->BufferFor(clip, reversed);
  if (!buffer) return kNoVoice;
  AlVoice v;
  alGetError();
  alGenSources(1, &v.source);
  if (alGetError() != AL_NO_ERROR) return kNoVoice;
  v.clip = std::move(clip);
  v.loop = loop;
  v.reversed = reversed;
  v.pitch = pitch;
  v.gain = gain;
  alSourcei(v.source, AL_BUFFER, static_cast<ALint>(buffer));
  alSourcei(v.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  alSourcef(v.source, AL_GAIN, std::max(gain, 0.0f));
  // Flat until told otherwise: on the ear, no fall-off.
  alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(v.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  alSourcef(v.source, AL_ROLLOFF_FACTOR, 0.0f);
  const float length = v.clip->Length();
  // The offset is a place in the forward clip: 3 s into a 10 s clip is 10 - 3 = 7 s into the
  // reversed buffer.
  const float start = std::clamp(reversed ? length - offset : offset, 0.0f, length);
  alSourcePlay(v.source);
  alSourcef(v.source, AL_SEC_OFFSET, start);
  impl_->Apply(v);
  const VoiceId id = impl_->next++;
  // kNoVoice means failure to callers, so the counter steps over it.
  if (impl_->next == kNoVoice) impl_->next = 1;
  impl_->voices.emplace(id, std::move(v));
  return id;
}

void OpenAlAudioBackend::Stop(VoiceId voice) {
  auto it = impl_->voices.find(voice);
  if (it == impl_->voices.end()) return;
  alSourceStop(it->second.source);
  alDeleteSources(1, &it->second.source);
  impl_->voices.erase(it);
}

void OpenAlAudioBackend::SetGain(VoiceId voice, float gain) {
  AlVoice* v = impl_->Find(voice);
  if (!v || !std::isfinite(gain)) return;
  v->gain = gain;
  alSourcef(v->source, AL_GAIN, std::max(gain, 0.0f));
}

void OpenAlAudioBackend::SetPitch(VoiceId voice, float pitch) {
  AlVoice* v = impl_->Find(voice);
  if (!v || !std::isfinite(pitch)) return;
  const bool reversed = pitch < 0.0f;
  if (reversed != v->reversed && pitch != 0.0f) {
    // Backwards is the reversed buffer; carry on from the mirrored place in it.
    const ALuint buffer = impl_->BufferFor(v->clip, reversed);
    if (buffer) {
      ALfloat at = 0.0f;
      alGetSourcef(v->source, AL_SEC_OFFSET, &at);
      // OpenAL does not let a playing or paused source change its buffer, so it is stopped and
      // restarted; a voice that was on hold is paused again by Apply below.
      alSourceStop(v->source);
      alSourcei(v->source, AL_BUFFER, static_cast<ALint>(buffer));
      alSourcePlay(v->source);
      alSourcef(v->source, AL_SEC_OFFSET, std::clamp(v->clip->Length() - at, 0.0f, v->clip->Length()));
      v->reversed = reversed;
    }
  }
  v->pitch = pitch;
  impl_->Apply(*v);
}

void OpenAlAudioBackend::SetPaused(VoiceId voice, bool paused) {
  AlVoice* v = impl_->Find(voice);
  if (!v) return;
  v->paused = paused;
  impl_->Apply(*v);
}

void OpenAlAudioBackend::SetListenerGain(float gain) {
  if (!std::isfinite(gain)) return;
  impl_->listenerGain = std::max(gain, 0.0f);
  alListenerf(AL_GAIN, impl_->listenerGain);
}

void OpenAlAudioBackend::SetSpatial(VoiceId voice, const Vec3& position, const SpatialSettings& spatial) {
  AlVoice* v = impl_->Find(voice);
  if (!v) return;
  // Written as a negated test so that a NaN blend is heard flat as well.
  if (!(spatial.blend > 0.0f)) {
    alSourcei(v->source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(v->source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(v->source, AL_ROLLOFF_FACTOR, 0.0f);
    return;
  }
  ALfloat at[3];
  // Uses the position last given to SetListenerPose; when the ear moves, the voice's place is not
  // recomputed until the next call here.
  ToAl(HeardPosition(impl_->listener, position, spatial.blend), at);
  const float minDistance = std::max(spatial.minDistance, 1e-3f);
  alSourcei(v->source, AL_SOURCE_RELATIVE, AL_FALSE);
  alSourcefv(v->source, AL_POSITION, at);
  alSourcef(v->source, AL_REFERENCE_DISTANCE, minDistance);
  // Keeps the far limit at or beyond the near one: 5 and 2 become 5 and 5. With near 1 and rolloff
  // 1, a sound 4 away gets gain 1 / (1 + 1 * (4 - 1)) = 0.25.
  alSourcef(v->source, AL_MAX_DISTANCE, std::max(spatial.maxDistance, minDistance));
  alSourcef(v->source, AL_ROLLOFF_FACTOR, std::max(spatial.rolloff, 0.0f));
}

void OpenAlAudioBackend::SetListenerPose(const Vec3& position, const Vec3& forward, const Vec3& up) {
  impl_->listener = position;
  ALfloat at[3];
  ToAl(position, at);
  ALfloat orientation[6];
  ToAl(forward, orientation);
  ToAl(up, orientation + 3);
  alListenerfv(AL_POSITION, at);
  alListenerfv(AL_ORIENTATION, orientation);
}

std::size_t OpenAlAudioBackend::VoiceCount() const { return impl_->voices.size(); }

void OpenAlAudioBackend::Update() {
  for (auto it = impl_->voices.begin(); it != impl_->voices.end();) {
    ALint state = AL_STOPPED;
    alGetSourcei(it->second.source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED && !it->second.loop) {
      alDeleteSources(1, &it->second.source);
      it = impl_->voices.erase(it);
    } else {
      ++it;
    }
  }
  // Comes after the voices, because erasing one may drop the last hold on its clip, whose buffers
  // can then go in this same call.
  for (auto it = impl_->buffers.begin(); it != impl_->buffers.end();) {
    if (it->second.clip.expired()) {
      if (it->second.forward) alDeleteBuffers(1, &it->second.forward);
      if (it->second.reversed) alDeleteBuffers(1, &it->second.reversed);
      it = impl_->buffers.erase(it);
    } else {
      ++it;
    }
  }
}

bool OpenAlAudioBackend::IsVoicePlaying(VoiceId voice) const {
  const AlVoice* v = impl_->Find(voice);
  if (!v) return false;
  ALint state = AL_STOPPED;
  alGetSourcei(v->source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

bool OpenAlAudioBackend::IsVoiceLooping(VoiceId voice) const {
  const AlVoice* v = impl_->Find(voice);
  if (!v) return false;
  ALint looping = AL_FALSE;
  alGetSourcei(v->source, AL_LOOPING, &looping);
  return looping == AL_TRUE;
}

float OpenAlAudioBackend::VoiceGain(VoiceId voice) const {
  const AlVoice* v = impl_->Find(voice);
  if (!v) return 0.0f;
  ALfloat gain = 0.0f;
  alGetSourcef(v->source, AL_GAIN, &gain);
  return gain;
}

float OpenAlAudioBackend::VoicePitch(VoiceId voice) const {
  const AlVoice* v = impl_->Find(voice);
  // Taken from the record, since the device knows only the magnitude: -1 here is 1 there.
  return v ? v->pitch : 0.0f;
}

float OpenAlAudioBackend::ListenerGain() const {
  ALfloat gain = 0.0f;
  alGetListenerf(AL_GAIN, &gain);
  return gain;
}

std::size_t OpenAlAudioBackend::BufferCount() const {
  std::size_t n = 0;
  for (const auto& [clip, b] : impl_->buffers) n += (b.forward ? 1 : 0) + (b.reversed ? 1 : 0);
  return n;
}

}  // namespace vigil
