#include "platform/animation/animation_clip.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/animation/animator_controller.h"
#include "platform/animation/animator_hash.h"
#include "platform/core/file_cache.h"
#include "platform/core/log.h"

namespace vigil {

using json = nlohmann::json;

void AnimationClip::Sample(float normalizedTime, HumanPose& out) const {
  // Infinity minus its own floor is NaN, which would reach the curves, so a time that is not
  // finite reads as 0.
  float t = std::isfinite(normalizedTime) ? normalizedTime : 0.0f;
  // Looping keeps the fraction: 2.25 becomes 0.25, -0.25 becomes 0.75 and exactly 1 becomes 0. A
  // held clip clamps, so 1.3 reads the end at 1.
  t = loop ? t - std::floor(t) : math::Clamp01(t);
  // Only keyed bones are written. The others keep the rotation and flag the caller left in the
  // pose, so a fresh pose is needed for a clean sample.
  for (const auto& [bone, curve] : bones) {
    const Vec3 e = curve.Evaluate(t);
    const auto i = static_cast<std::size_t>(bone);
    out.rotation[i] = math::Euler(e.x, e.y, e.z);
    out.animated[i] = true;
  }
  if (hasHips) {
    out.hipsOffset = hips.Evaluate(t);
    out.hipsAnimated = true;
  }
}

void BlendPose(HumanPose& a, const HumanPose& b, float w) {
  w = math::Clamp01(w);
  for (std::size_t i = 0; i < a.rotation.size(); ++i) {
    // A bone neither side keyed keeps a's rotation and stays unflagged.
    if (!a.animated[i] && !b.animated[i]) continue;
    a.rotation[i] = glm::slerp(a.rotation[i], b.rotation[i], w);
    a.animated[i] = true;
  }
  if (a.hipsAnimated || b.hipsAnimated) {
    // Linear mix: from 0 to 0.04 at weight 0.25 gives 0.01. A side without hips contributes its
    // default offset of zero.
    a.hipsOffset = a.hipsOffset + (b.hipsOffset - a.hipsOffset) * w;
    a.hipsAnimated = true;
  }
}

class AnimationClipReader {
 public:
  explicit AnimationClipReader(std::string_view source) : source_(source) {}

  std::shared_ptr<const AnimationClipSet> Read(const json& root) {
    auto set = std::make_shared<AnimationClipSet>();
    if (!ReadSet(root, *set)) {
      Log::Error("Animation clips '" + source_ + "': " + error_);
      return nullptr;
    }
    set->BuildIndex();
    return set;
  }

 private:
  bool Fail(const std::string& where, const std::string& what) {
    error_ = where + ": " + what;
    return false;
  }

  // Keys [time, x, y, z] into three curves with smooth tangents; a looping curve's slope at
  // its ends comes from across the seam.
  bool ReadCurve(const json& j, const std::string& where, bool loop, Vec3Curve& out) {
    if (!j.is_array() || j.empty()) return Fail(where, "expected a list of keys [time, x, y, z]");
    if (j.size() > AnimationCurve::kMaxKeys)
      return Fail(where, "at most " + std::to_string(AnimationCurve::kMaxKeys) + " keys");
    std::vector<std::array<float, 4>> keys;
    for (const auto& k : j) {
      if (!k.is_array() || k.size() != 4) return Fail(where, "each key is [time, x, y, z]");
      std::array<float, 4> v{};
      for (std::size_t i = 0; i < 4; ++i) {
        if (!k[i].is_number()) return Fail(where, "key values must be numbers");
        v[i] = k[i].get<float>();
        // A JSON number can be too large for a float, such as 1e39; it is refused here before it
        // can spoil the slopes.
        if (!std::isfinite(v[i])) return Fail(where, "key values must be finite");
      }
      if (v[0] < 0.0f || v[0] > 1.0f) return Fail(where, "key times are normalised, 0 to 1");
      // Strictly rising times also keep the divisor of the inner slopes below above zero.
      if (!keys.empty() && v[0] <= keys.back()[0]) return Fail(where, "key times must increase");
      keys.push_back(v);
    }
    const std::size_t n = keys.size();
    for (int axis = 0; axis < 3; ++axis) {
      AnimationCurve& c = axis == 0 ? out.x : (axis == 1 ? out.y : out.z);
      // Column 0 is the time, so axis 0 reads column 1.
      const std::size_t a = static_cast<std::size_t>(axis) + 1;
      for (std::size_t i = 0; i < n; ++i) {
        float slope = 0.0f;
        if (n > 1) {
          // Neighbours' slope (Catmull-Rom); across the seam for loops, flat at held ends.
          const bool first = i == 0, last = i + 1 == n;
          if (!first && !last) {
            // Values 0 and 30 at times 0 and 0.5 give the key between them a slope of 60 per pass.
            slope = (keys[i + 1][a] - keys[i - 1][a]) / (keys[i + 1][0] - keys[i - 1][0]);
          } else if (loop) {
            // The first and last keys count as one moment, so both look back to the second-last
            // key and on to the second. With keys 0:0, 0.25:10, 0.75:-10 and 1:0, each end gets
            // (10 - -10) / (0.25 + 0.25) = 40, and the pass joins without a corner.
            const auto& prev = first ? keys[n - 2] : keys[i - 1];
            const auto& next = last ? keys[1] : keys[i + 1];
            const float dtPrev = first ? keys[n - 1][0] - prev[0] : keys[i][0] - prev[0];
            const float dtNext = last ? next[0] + (1.0f - keys[i][0]) : next[0] - keys[i][0];
            if (dtPrev + dtNext > 1e-6f) slope = (next[a] - prev[a]) / (dtPrev + dtNext);
          }
        }
        // The same slope goes in and out, so the curve has no corner at the key.
        c.AddKey(Keyframe{keys[i][0], keys[i][a], slope, slope});
      }
    }
    return true;
  }

  bool ReadSet(const json& root, AnimationClipSet& set) {
    if (!root.is_object()) return Fail("file", "expected an object");
    for (auto it = root.begin(); it != root.end(); ++it)
      if (it.key() != "clips") return Fail("file", "unknown member '" + it.key() + "'");
    auto clips = root.find("clips");
    if (clips == root.end() || !clips->is_object()) return Fail("file", "missing 'clips' object");
    for (auto c = clips->begin(); c != clips->end(); ++c) {
      const std::string where = "clip '" + c.key() + "'";
      if (!c->is_object()) return Fail(where, "expected an object");
      AnimationClip clip;
      clip.name = c.key();
      // Must be the hash that Find applies to a state name, or lookups by name would miss.
      clip.nameHash = AnimatorStringToHash(clip.name);
      for (auto m = c->begin(); m != c->end(); ++m)
        if (m.key() != "loop" && m.key() != "bones" && m.key() != "hips")
          return Fail(where, "unknown member '" + m.key() + "'");
      // Read before the curves, since ReadCurve needs it for the end slopes. A clip without this
      // member keeps the default, looping.
      if (auto l = c->find("loop"); l != c->end()) {
        if (!l->is_boolean()) return Fail(where, "'loop' must be true or false");
        clip.loop = l->get<bool>();
      }
      if (auto b = c->find("bones"); b != c->end()) {
        if (!b->is_object()) return Fail(where, "'bones' must be an object of bone names");
        for (auto bone = b->begin(); bone != b->end(); ++bone) {
          const auto id = HumanBoneFromName(bone.key());
          if (!id) return Fail(where, "unknown bone '" + bone.key() + "'");
          Vec3Curve curve;
          if (!ReadCurve(*bone, where + " bone '" + bone.key() + "'", clip.loop, curve)) return false;
          clip.bones.emplace_back(*id, curve);
        }
      }
      if (auto h = c->find("hips"); h != c->end()) {
        if (!ReadCurve(*h, where + " hips", clip.loop, clip.hips)) return false;
        clip.hasHips = true;
      }
      set.clips_.push_back(std::move(clip));
    }
    return true;
  }

  std::string source_;
  std::string error_;
};

std::shared_ptr<const AnimationClipSet> AnimationClipSet::LoadFromJson(std::string_view text, std::string_view source) {
  json root;
  try {
    root = json::parse(text);
  } catch (const json::exception& e) {
    Log::Error("Animation clips '" + std::string(source) + "': not JSON (" + e.what() + ")");
    return nullptr;
  }
  // Outside the try block: the reader tests the type of each value before converting it, so bad
  // content comes back as an error, not an exception.
  return AnimationClipReader(source).Read(root);
}

std::shared_ptr<const AnimationClipSet> AnimationClipSet::LoadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Log::Error("Animation clips '" + path.string() + "': cannot be read");
    return nullptr;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const std::string source = path.string();
  const std::string content = text.str();
  return Cache().Get(source, content, [&] { return LoadFromJson(content, source); });
}

FileCache<AnimationClipSet>& AnimationClipSet::Cache() {
  static FileCache<AnimationClipSet> cache;
  return cache;
}

std::shared_ptr<const AnimationClipSet> AnimationClipSet::LoadAsset(std::string_view name) {
  // Without dots or slashes a name cannot lead out of the animators folder. The empty check is
  // needed because all_of is true for an empty range.
  const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
  });
  if (!plain) {
    Log::Error("Animation clip set name '" + std::string(name) + "' is not a plain asset name");
    return nullptr;
  }
  return LoadFile(AnimatorController::DefaultAssetRoot() / "animators" / (std::string(name) + ".clips.json"));
}

void AnimationClipSet::BuildIndex() {
  index_.clear();
  index_.reserve(clips_.size());
  for (std::size_t i = 0; i < clips_.size(); ++i)
    index_.emplace_back(clips_[i].nameHash, static_cast<std::uint32_t>(i));
  std::sort(index_.begin(), index_.end());
}

const AnimationClip* AnimationClipSet::Find(std::int32_t stateHash) const {
  // The first clip of that hash, as a walk through the list would find.
  const auto it = std::lower_bound(index_.begin(), index_.end(), std::pair<std::int32_t, std::uint32_t>(stateHash, 0u));
  return it != index_.end() && it->first == stateHash ? &clips_[it->second] : nullptr;
}

const AnimationClip* AnimationClipSet::Find(std::string_view stateName) const {
  return Find(AnimatorStringToHash(stateName));
}

}  // namespace vigil
