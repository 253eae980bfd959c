// Sound sources as scenes name them: a loop or a one-shot, its volume, and a synthesised tone.
#include "content/component_registry.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/core/scene_object.h"

namespace vigil::content {

void RegisterAudioComponents(ComponentRegistry& r) {
  r.Add<AudioSource>("AudioSource")
      .Bool("loop", &AudioSource::loop)
      .Bool("playOnAwake", &AudioSource::playOnAwake)
      .Field("volume",
             [](AudioSource& a, const Json& j, LoadContext& ctx, const std::string& p) {
               float v = 0;
               if (!ReadFloat(j, ctx, p, v, 0.0, 1.0)) return false;
               a.SetVolume(v);
               return true;
             })
      .Field("mute",
             [](AudioSource& a, const Json& j, LoadContext& ctx, const std::string& p) {
               bool v = false;
               if (!ReadBool(j, ctx, p, v)) return false;
               a.SetMute(v);
               return true;
             })
      // A synthesised tone: [frequency in Hz, seconds].
      .Field("tone", [](AudioSource& a, const Json& j, LoadContext& ctx, const std::string& p) {
        if (!j.is_array() || j.size() != 2) return ctx.Fail(p, "expected [frequency, seconds]");
        float hz = 0, s = 0;
        if (!ReadFloat(j[0], ctx, p + "[0]", hz, 20.0, 20000.0)) return false;
        if (!ReadFloat(j[1], ctx, p + "[1]", s, 0.01, AudioClip::kMaxSeconds)) return false;
        a.clip = AudioClip::Tone(a.GetSceneObject().Name(), hz, s, 0.2f);
        return true;
      });
}

}  // namespace vigil::content
